#pragma once

#include <QImage>
#include <QString>

// The program's artwork is drawn large; decoding it takes longer than the whole window's
// first frame. The few sizes the window shows are kept, once made, as small images in the
// user's cache folder, checked against the artwork's bytes.
namespace IconCache {

// The artwork at `resource` scaled to fit edge x edge (aspect kept); a null image when the
// resource cannot be read. Reads the kept copy when it matches, else decodes and keeps one.
QImage scaled(const QString &resource, int edge);

// The same with the cache in folder; an empty folder keeps nothing.
QImage scaledIn(const QString &folder, const QString &resource, int edge);

} // namespace IconCache
