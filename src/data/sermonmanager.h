#pragma once

#include <QString>

// Holds the folder sermons are kept in.
class SermonManager
{
public:
    static SermonManager *instance();

    SermonManager() = default;

    // Uses the folder in the working directory when there is one, else the one next to
    // the program, creating it when missing.
    void setSermonDirectory(const QString &dir);
    QString sermonDirectory() const { return m_sermonDirectory; }

private:
    QString m_sermonDirectory;
};
