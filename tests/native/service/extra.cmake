# The update script tests run the child helper as the program being replaced; the catalogue road
# tests run the stand-in winget.
halvorn_test_uses_system_helpers(test_service)
halvorn_test_uses_winget_standin(test_service)
# The catalogue road runs the command bodies, the runner and the stand-in winget over its whole
# catalogue, in every language: programs end to end, seconds a test, so the full tier runs them.
halvorn_tests_in_full_tier_only(CatalogueRoad.* Languages/CatalogueInEveryLanguage.*)
