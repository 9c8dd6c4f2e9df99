# The import suite tests the text rules directly and runs the built tool.
if(TARGET tst_import)
    if(TARGET verantis-import)
        target_link_libraries(tst_import PRIVATE verantis_importcore)
        add_dependencies(tst_import verantis-import)
    else()
        # Built without the SWORD tool: nothing to test.
        set_target_properties(tst_import PROPERTIES EXCLUDE_FROM_ALL TRUE)
        set_tests_properties(import PROPERTIES DISABLED TRUE)
    endif()
endif()
