# The local server suite launches the fake model server, and a stand-in for another copy of
# the program that runs its own.
if(TARGET tst_localserver)
    add_dependencies(tst_localserver fake_llama_server process_helper)
    target_compile_definitions(tst_localserver PRIVATE
        VERANTIS_FAKE_LLAMA_SERVER="$<TARGET_FILE:fake_llama_server>"
        VERANTIS_PROCESS_HELPER="$<TARGET_FILE:process_helper>")
endif()
