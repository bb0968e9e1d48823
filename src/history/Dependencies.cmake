target_link_libraries(velmora_history PRIVATE SQLite::SQLite3)
