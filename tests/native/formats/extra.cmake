# The readers are also tested through their callers further up: the service's unzip, the setup
# step's extraction of the carried archive (lib/) and the version reading of utils/.
target_link_libraries(test_formats PRIVATE halvorn_utils halvorn_service halvorn_lib)
