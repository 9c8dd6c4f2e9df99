#pragma once

#include <QString>

#include <functional>

class BibleManager;
class DictionaryManager;
class SermonManager;

// Finds the data folders and parses every translation and dictionary, reporting each step
// as a percentage and a message for the splash screen.
using StartupProgress = std::function<void(int percent, const QString &message)>;

void loadStartupData(BibleManager &bibles, DictionaryManager &dictionaries,
                     SermonManager &sermons, const StartupProgress &progress);
