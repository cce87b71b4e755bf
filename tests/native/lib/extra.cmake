# The setup step's tests unpack the carried archive itself.
target_link_libraries(test_lib PRIVATE halvorn_winget_archive)
