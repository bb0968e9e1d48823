target_link_libraries(velmora_platform
  PRIVATE nlohmann_json::nlohmann_json CURL::libcurl SQLite::SQLite3 OpenSSL::SSL OpenSSL::Crypto Boost::boost
          spdlog::spdlog SDL2::SDL2 velmora_pocketsphinx PkgConfig::SAMPLERATE
          PkgConfig::SNDFILE PkgConfig::PCRE2 PkgConfig::ASSIMP ${ESPEAK_NG_LIBRARY} velmora_flite)
target_include_directories(velmora_platform PRIVATE ${ESPEAK_NG_INCLUDE_DIR})
