# A writer the crash-safety suite kills at random moments.
add_executable(crash_writer ${CMAKE_CURRENT_LIST_DIR}/crashwriter/crash_writer.cpp)
target_link_libraries(crash_writer PRIVATE verantis_widgets)

if(TARGET tst_crashsafety)
    add_dependencies(tst_crashsafety crash_writer)
    target_compile_definitions(tst_crashsafety PRIVATE
        VERANTIS_CRASH_WRITER="$<TARGET_FILE:crash_writer>")
    set_tests_properties(crashsafety PROPERTIES TIMEOUT 900)
endif()
