// The speech service stand-in of the speech tests, built into this test program as well: the
// transcribe command is tested against the same protocol server.
#include "speech/WatsonLoopbackServer.cpp"  // NOLINT(bugprone-suspicious-include)
