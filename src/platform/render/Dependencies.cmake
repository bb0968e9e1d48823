target_link_libraries(velmora_platform_render PRIVATE SDL2::SDL2 PkgConfig::EPOXY PkgConfig::PNG nlohmann_json::nlohmann_json)
target_include_directories(velmora_platform_render PRIVATE ${STB_INCLUDE_DIR})
