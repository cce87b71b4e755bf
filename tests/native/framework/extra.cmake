# The permission tests check the page's own permission set and product site, which context/ holds.
target_link_libraries(test_framework PRIVATE halvorn_context)
