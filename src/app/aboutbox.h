#pragma once

#include <QString>

// The About box's rich text: product name, author, sponsor link and the running version.
QString aboutBoxHtml();
