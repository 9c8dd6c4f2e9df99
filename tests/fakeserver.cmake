# The stand-in for the local model server, built for the tests only.
add_executable(fake_llama_server ${CMAKE_CURRENT_LIST_DIR}/fakeserver/fake_llama_server.cpp)
target_link_libraries(fake_llama_server PRIVATE Qt6::Core Qt6::Network)
set_target_properties(fake_llama_server PROPERTIES AUTOMOC OFF)

if(TARGET tst_aihelper)
    add_dependencies(tst_aihelper fake_llama_server)
    target_compile_definitions(tst_aihelper PRIVATE
        VERANTIS_FAKE_LLAMA_SERVER="$<TARGET_FILE:fake_llama_server>")
endif()
