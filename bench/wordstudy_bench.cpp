// Figures for the word study: every occurrence of the commonest number (the Greek article,
// G3588) listed with its verse text and the words it is translated by, in the bundled KJV and
// WEB (the rule the study tab runs, and the page it shows, laid out as a document); and the
// chapter page's build with the words as links, with the numbers under them, and without
// either (as a translation without numbers has it), built and laid out.
// Usage: wordstudy_bench [folder holding bibles/ and dict/] [rounds]
#include "benchstats.h"
#include "data/biblemanager.h"
#include "data/chapterpage.h"
#include "data/dictionarymanager.h"
#include "data/preferences.h"
#include "data/wordstudy.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>

namespace {

void figure(const char *name, double value)
{
    std::printf("@figure %s %.2f\n", name, value);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 51;

    // A cache of its own: the first load parses the XML, as the program's first start does.
    QTemporaryDir cache;
    BibleManager bibles;
    bibles.setCacheFolder(cache.path());
    bibles.scanTranslations(QDir(folder).filePath(QStringLiteral("bibles")));
    DictionaryManager *dictionaries = DictionaryManager::instance();
    dictionaries->scanDictionaries(QDir(folder).filePath(QStringLiteral("dict")));

    const quint32 article = Strongs::code(u"G3588");
    const WordStudy::LexiconSummary lexicon =
        WordStudy::summary(dictionaries->lookup(WordStudy::entryTitle(article)));
    std::printf("G3588: %s %s\n", qPrintable(lexicon.lemma), qPrintable(lexicon.definition));

    // Every installed translation that carries the numbers (the bundled KJV and WEB).
    const QStringList tagged = WordStudy::translationsWithNumbers(bibles);
    if (tagged.isEmpty())
        std::printf("No installed translation carries Strong's numbers.\n");
    for (const QString &name : tagged) {
        const BibleTranslation *translation = bibles.getTranslation(name);
        const QString key = Preferences::translationShortName(name).toLower();
        int verses = 0;
        int places = 0;
        QString page;
        const auto bookName = [translation](int number) {
            const Book *book = translation->findBook(number);
            return book ? book->displayName() : QString();
        };
        // The list as the study tab builds it: the verses with their words marked, the
        // renderings with their counts, as one page.
        const QList<double> listed = timeRuns(rounds, [&] {
            const QList<WordStudy::Occurrence> found =
                WordStudy::occurrences(*translation, article);
            // Every verse on the page, though the tab lists them a few hundred at a time.
            WordStudy::studyPageHtml(article, lexicon, translation->name,
                                     WordStudy::renderings(found), found, bookName, 16,
                                     int(found.size()));
            verses = int(found.size());
            places = 0;
            for (const WordStudy::Occurrence &occurrence : found)
                places += int(occurrence.marks.size());
        });
        page = WordStudy::studyPageHtml(
            article, lexicon, translation->name, WordStudy::renderings(*translation, article),
            WordStudy::occurrences(*translation, article), bookName, 16);
        const QList<double> placesOnly =
            timeRuns(rounds, [&] { places = int(translation->words->places(article).size()); });
        // The page laid out as the tab's text view does, its first verses (not part of the target).
        const QList<double> laidOut = timeRuns(qMin(rounds, 5), [&] {
            QTextDocument document;
            document.setHtml(page);
            document.setTextWidth(900);
            document.size();
        });
        const QList<WordStudy::Rendering> words = WordStudy::renderings(*translation, article);
        std::printf("%s: G3588 in %d places, %d verses; translated as", qPrintable(name), places,
                    verses);
        for (int i = 0; i < qMin(5, int(words.size())); ++i)
            std::printf(" %s (%d)", qPrintable(words[i].word), words[i].count);
        std::printf("\n");
        figure(qPrintable(QStringLiteral("wordstudy-g3588-%1-ms").arg(key)), medianOf(listed));
        figure(qPrintable(QStringLiteral("wordstudy-g3588-%1-places").arg(key)), places);
        figure(qPrintable(QStringLiteral("wordstudy-g3588-%1-lookup-ms").arg(key)),
               medianOf(placesOnly));
        figure(qPrintable(QStringLiteral("wordstudy-g3588-%1-layout-ms").arg(key)),
               medianOf(laidOut));
    }

    // What G26 is translated by in each: love, charity, dear... in the KJV.
    for (const QString &name : tagged) {
        std::printf("%s: G26 translated as", qPrintable(name));
        const QList<WordStudy::Rendering> words =
            WordStudy::renderings(*bibles.getTranslation(name), Strongs::code(u"G26"));
        for (int i = 0; i < qMin(8, int(words.size())); ++i)
            std::printf(" %s (%d)", qPrintable(words[i].word), words[i].count);
        std::printf("\n");
    }

    // The chapter page: John 3 and Psalm 119 (the longest chapter) in the KJV.
    const BibleTranslation *kjv = bibles.getTranslation(QStringLiteral("King James Version"));
    if (kjv && kjv->words) {
        for (const auto &[book, chapter, key] :
             {std::tuple<int, int, const char *> {43, 3, "john3"}, {19, 119, "psalm119"}}) {
            const Chapter *shown = kjv->findChapter(book, chapter);
            if (!shown)
                continue;
            const auto layout = [&](const ChapterPage::ChapterWords &words) {
                const QString html = ChapterPage::buildChapterHtml(
                    QStringLiteral("Book"), chapter, shown->verses, 150, 18, QString(), QString(),
                    {}, {}, QString(), {}, {}, words);
                return medianOf(timeRuns(qMin(rounds, 9), [&] {
                    QTextDocument document;
                    document.setHtml(html);
                    document.setTextWidth(900);
                    document.size();
                }));
            };
            const double plainLayout = layout({});
            const double linkedLayout = layout({kjv->words.get(), book, chapter, false});
            const double numbersLayout = layout({kjv->words.get(), book, chapter, true});
            std::printf("%s laid out: without numbers %.1f ms, words linked %.1f ms, numbers "
                        "shown %.1f ms\n",
                        key, plainLayout, linkedLayout, numbersLayout);
            figure(qPrintable(QStringLiteral("chapter-%1-plain-layout-ms").arg(key)), plainLayout);
            figure(qPrintable(QStringLiteral("chapter-%1-linked-layout-ms").arg(key)),
                   linkedLayout);
            figure(qPrintable(QStringLiteral("chapter-%1-numbers-layout-ms").arg(key)),
                   numbersLayout);
            const auto build = [&](const ChapterPage::ChapterWords &words) {
                return timeRuns(rounds, [&] {
                    ChapterPage::buildChapterHtml(QStringLiteral("Book"), chapter, shown->verses,
                                                  150, 18, QString(), QString(), {}, {}, QString(),
                                                  {}, {}, words);
                });
            };
            const double plain = medianOf(build({}));
            const double linked = medianOf(build({kjv->words.get(), book, chapter, false}));
            const double numbers = medianOf(build({kjv->words.get(), book, chapter, true}));
            std::printf("%s: page without numbers %.3f ms, words linked %.3f ms, numbers shown "
                        "%.3f ms\n",
                        key, plain, linked, numbers);
            figure(qPrintable(QStringLiteral("chapter-%1-plain-ms").arg(QLatin1String(key))),
                   plain);
            figure(qPrintable(QStringLiteral("chapter-%1-linked-ms").arg(QLatin1String(key))),
                   linked);
            figure(qPrintable(QStringLiteral("chapter-%1-numbers-ms").arg(QLatin1String(key))),
                   numbers);
        }
    }
    return 0;
}
