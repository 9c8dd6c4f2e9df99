# The theme suite reads the source tree to find colours spelled outside the theme.
if(TARGET tst_theme)
    target_compile_definitions(tst_theme PRIVATE VERANTIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}/src")
endif()
