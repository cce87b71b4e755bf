# The road tests run the stand-in winget from its staged, unpacked archive (winget.exe with its
# catalogue beside it), exactly as the program runs the copy it unpacks.
add_dependencies(test_catalogue_road winget_archive_zip)
get_target_property(halvorn_winget_stage winget_archive_zip HALVORN_STAGE_DIR)
target_compile_definitions(test_catalogue_road PRIVATE HALVORN_WINGET_STANDIN="${halvorn_winget_stage}/winget.exe")
