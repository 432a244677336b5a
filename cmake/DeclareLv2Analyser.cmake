# Run after the framework's helper has written the LV2 bundle's description
# (cmake -DTTL=<bundle>/dsp.ttl -P DeclareLv2Analyser.cmake). The helper makes
# every plug-in a plain lv2:Plugin; the meter is an analyser, and hosts list
# it among them.
file(READ "${TTL}" ttl)

if(NOT ttl MATCHES "lv2:AnalyserPlugin")
    string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:AnalyserPlugin ;" ttl "${ttl}")

    if(NOT ttl MATCHES "lv2:AnalyserPlugin")
        message(FATAL_ERROR "${TTL} declares no \"a lv2:Plugin\" to add the analyser class to")
    endif()

    file(WRITE "${TTL}" "${ttl}")
endif()
