target_link_libraries(velmora_history PRIVATE SQLite::SQLite3 nlohmann_json::nlohmann_json)
