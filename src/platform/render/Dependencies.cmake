# SDL2 is public: the window's tests and hosts push and read SDL events themselves.
target_link_libraries(velmora_platform_render PUBLIC SDL2::SDL2
                      PRIVATE PkgConfig::EPOXY PkgConfig::PNG nlohmann_json::nlohmann_json)
target_include_directories(velmora_platform_render PRIVATE ${STB_INCLUDE_DIR})
