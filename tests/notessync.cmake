# The notes sync suite runs two real Syncthing daemons; each wait in it is bounded to a minute.
if(TEST notessync)
    set_tests_properties(notessync PROPERTIES TIMEOUT 300)
endif()
