#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QTextDocument;

// Reads the text of an OpenDocument text file, as LibreOffice and other word processors
// write it, into a rich-text document: paragraphs and headings, the formatting their styles
// give (with inheritance), bulleted and numbered lists, tables, line breaks, tabs and runs of
// spaces, pictures stored in the package and footnotes. Elements it does not know keep their
// text.
//
// The file comes from outside. Pictures are taken only from the bytes handed over with the
// package (members under "Pictures/" or data inside content.xml); any other name (a path, a
// file: or web address) is never followed. Sizes and counts are capped, and malformed XML
// ends the reading with what was gathered before it.
namespace OdfReader {

// Pictures larger than this, or beyond kMaxPictures or kMaxPictureBytesTotal, are left out.
inline constexpr qsizetype kMaxPictureBytes = 4 * 1024 * 1024;
inline constexpr int kMaxPictures = 64;
inline constexpr qsizetype kMaxPictureBytesTotal = 32 * 1024 * 1024;

struct Package
{
    QByteArray content; // content.xml
    QByteArray styles; // styles.xml; may be empty
    QHash<QString, QByteArray> pictures; // member name ("Pictures/a.png") -> bytes
};

// True for a member name the reader takes a picture from: "Pictures/" and a plain file name.
bool isPictureMember(const QString &name);

// The picture members content.xml shows, in document order, without doubles, at most
// kMaxPictures.
QStringList pictureMembers(const QByteArray &contentXml);

// Gathers a package through fetch(member, maxBytes), which returns the member's bytes, or
// nothing when the member is missing or larger than maxBytes. Only content.xml, styles.xml
// and the pictures content.xml shows are asked for, within the caps above.
using MemberFetch = std::function<QByteArray(const QString &member, qsizetype maxBytes)>;
Package gatherPackage(const QByteArray &contentXml, const MemberFetch &fetch);

struct Summary
{
    bool complete = true; // false: content.xml broke off (XML error or a size limit)
    int images = 0; // pictures shown
    int notes = 0; // footnotes and endnotes gathered at the end
};

// Replaces the document's content by the package's text, in one edit step that cannot be
// undone (like setHtml).
Summary read(const Package &package, QTextDocument *document);

} // namespace OdfReader
