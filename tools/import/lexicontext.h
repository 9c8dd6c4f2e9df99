#pragma once

#include <QString>
#include <QStringList>

// Text rules for Strong's lexicon modules, kept free of SWORD so they can be tested on their
// own. Cross references become links of the form <a href="strongs:G25">G25</a>: "strongs:",
// then G (Greek) or H (Hebrew), then the number without leading zeros.
namespace LexiconText {

struct Entry
{
    QString title; // "G26"
    QStringList keys; // other lookups: "26", "00026", "agape", "ἀγάπη", "αγαπη"
    QString html; // word, transliteration, pronunciation, then the definition
};

// One Strong's entry (TEI: orth, pron, def, ref) under its module key ("00026") to a
// readable entry. prefix is 'G' or 'H'. An entry without text gives an empty html.
Entry toEntry(const QString &key, QChar prefix, const QString &raw);

// The link target for a Strong's reference: "StrongsGreek:0175" shown as "H0175" is
// "strongs:H175" (the shown letter wins over the module name, which is sometimes wrong);
// empty when neither names a number.
QString strongsLink(const QString &target, const QString &shown);

// Letters without accents, breathings or vowel points, in lower case, other characters
// dropped: "agápē" -> "agape", "'âhab" -> "ahab", "ἀγάπη" -> "αγαπη".
QString plainLetters(const QString &word);

// Text whose UTF-8 bytes were read as Latin-1 / Windows-1252 ("×\u0090×”×‘" for אהב)
// decoded again; any other text is returned unchanged.
QString repairDoubleEncoding(const QString &text);

} // namespace LexiconText
