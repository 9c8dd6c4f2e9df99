# A stand-in for another running copy of the program (it holds the notes-folder lock or
# launches a local server), for the tests that kill it the way a crash would.
add_executable(process_helper ${CMAKE_CURRENT_LIST_DIR}/processhelper/process_helper.cpp)
target_link_libraries(process_helper PRIVATE verantis_core)

foreach(suite tst_platform tst_startup tst_aihelper)
    if(TARGET ${suite})
        add_dependencies(${suite} process_helper)
        target_compile_definitions(${suite} PRIVATE
            VERANTIS_PROCESS_HELPER="$<TARGET_FILE:process_helper>")
    endif()
endforeach()

if(TARGET tst_platform AND TARGET fake_llama_server)
    add_dependencies(tst_platform fake_llama_server)
    target_compile_definitions(tst_platform PRIVATE
        VERANTIS_FAKE_LLAMA_SERVER="$<TARGET_FILE:fake_llama_server>")
endif()
