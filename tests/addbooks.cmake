# The Add Books window runs verantis-import; its suite runs a scripted stand-in instead
# (and checks the real tool's machine-readable output when the tool is built).
add_executable(fake_import ${CMAKE_CURRENT_LIST_DIR}/fakeimport/fake_import.cpp)
target_link_libraries(fake_import PRIVATE Qt6::Core)
set_target_properties(fake_import PROPERTIES AUTOMOC OFF)

if(TARGET tst_addbooks)
    add_dependencies(tst_addbooks fake_import)
    target_compile_definitions(tst_addbooks PRIVATE
        VERANTIS_FAKE_IMPORT="$<TARGET_FILE:fake_import>")
    if(TARGET verantis-import)
        add_dependencies(tst_addbooks verantis-import)
        target_compile_definitions(tst_addbooks PRIVATE
            VERANTIS_IMPORT_TOOL="$<TARGET_FILE:verantis-import>")
    endif()
endif()

# The program's side of an import, alone, for the test that kills it in the middle.
add_executable(import_parent ${CMAKE_CURRENT_LIST_DIR}/fakeimport/import_parent.cpp)
target_link_libraries(import_parent PRIVATE verantis_core)
if(TARGET tst_addbooks)
    add_dependencies(tst_addbooks import_parent)
    target_compile_definitions(tst_addbooks PRIVATE
        VERANTIS_IMPORT_PARENT="$<TARGET_FILE:import_parent>")
endif()
