// Reference text for hover previews and sermon quotations, against a tiny fixed translation.
#include "fuzzsupport.h"

#include "data/biblemanager.h"

namespace {

// Made-up words; only the shape matters. Chapters of John are numbered out of order on
// purpose, since previews go by position.
const char kTranslation[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>
 <book number="1">
  <chapter number="1">
   <verse number="1">Alpha one.</verse>
   <verse number="2">Alpha two &amp; more.</verse>
   <verse number="3">Alpha three.</verse>
   <verse number="4">Alpha four.</verse>
   <verse number="5">Alpha five.</verse>
   <verse number="6">Alpha six.</verse>
  </chapter>
  <chapter number="2"><verse number="1">Beta one.</verse></chapter>
 </book>
 <book number="22">
  <chapter number="1"><verse number="1">Song line.</verse><verse number="2">Song again.</verse></chapter>
 </book>
 <book number="43">
  <chapter number="1"><verse number="1">Word one.</verse></chapter>
  <chapter number="3"><verse number="1">Gamma.</verse></chapter>
  <chapter number="2"><verse number="16">Delta.</verse><verse number="17">Epsilon.</verse></chapter>
 </book>
 <book number="62">
  <chapter number="1"><verse number="8">Zeta.</verse></chapter>
 </book>
 <book number="70">
  <chapter number="1"><verse number="1">Nowhere.</verse></chapter>
 </book>
</bible>
)";

// One BibleManager for the whole process, built on first use. LLVMFuzzerInitialize loads the fixed
// translation into it once, and each run only reads from it.
BibleManager &store()
{
    static BibleManager manager;
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    // An application object exists before loading, so the loader takes the path that yields to the
    // event loop.
    fuzz::ensureApplication((*argv)[0]);
    const QString dir = fuzz::workDir();
    // Writes the XML into the process's private temporary folder. The last byte of kTranslation is
    // the string's terminating zero, hence sizeof - 1.
    fuzz::writeFile(dir + QStringLiteral("/EnglishKJBible.xml"),
                    reinterpret_cast<const uint8_t *>(kTranslation), sizeof kTranslation - 1);
    store().scanTranslations(dir);
    const BibleTranslation *translation = store().getTranslation(QStringLiteral("KJ"));
    // The XML holds five book elements, including one numbered 70. A count of five means that each
    // of them was kept; otherwise the whole fuzzer stops at start.
    if (!translation || translation->books.size() != 5) {
        std::fprintf(stderr, "the fixed translation did not load\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reference =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // A valid preview is either this not-found text or HTML that starts with the grey span below;
    // anything else is a finding.
    static const QString notFound = QString::fromLatin1(kReferenceNotFound);
    static const QString span = QStringLiteral("<span style='color: #888;'>");

    const QString preview = store().getVersePreview(QStringLiteral("KJ"), reference);
    FUZZ_CHECK(preview == notFound || preview.startsWith(span), "unexpected preview: %s",
               qPrintable(preview.left(200)));
    // The full name must resolve to the same loaded translation as "KJ" and give an identical
    // preview for every input.
    FUZZ_CHECK(store().getVersePreview(QStringLiteral("King James Version"), reference) == preview,
               "short code and full name disagree");
    // No translation "KJV" was loaded, so the lookup must report kTranslationNotFound whatever the
    // reference is.
    FUZZ_CHECK(store().getVersePreview(QStringLiteral("KJV"), reference)
                   == QString::fromLatin1(kTranslationNotFound),
               "an unknown translation was found");
    return 0;
}
