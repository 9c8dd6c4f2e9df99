#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class BibleManager;
class DictionaryManager;
class SermonManager;

// Names the application and gives it the look it has on every platform.
void setUpApplication();

// The splash image, or a black 600 x 400 pixmap when it cannot be read.
QPixmap splashPixmap();

// Finds the data folders and parses every translation and dictionary, reporting each step
// as a percentage and a message for the splash screen.
using StartupProgress = std::function<void(int percent, const QString &message)>;

void loadStartupData(BibleManager &bibles, DictionaryManager &dictionaries, SermonManager &sermons,
                     const StartupProgress &progress);
