#pragma once

// The test executable started again as a separate writer of a settings file,
// so that saves from several processes really run at the same time.
namespace vellanor::testing
{
inline constexpr const char* settingsWriterFlag = "--settings-writer";

// argv: exe, flag, file, key prefix, number of keys. Stores each key with its
// own save; returns 0 when every save succeeded.
int runSettingsWriter (int argc, char** argv);
} // namespace vellanor::testing
