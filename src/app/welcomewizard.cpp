/*
 * Builds a fixed-size tour dialog: a QStackedWidget holding one page per entry of kSlides, above a
 * bar with Back, a slide counter and Next. nextSlide and prevSlide move the stack by one page and
 * keep the buttons and the counter in step. Next on the last page accepts the dialog. Colours come
 * from theme macros pasted into the style sheets at compile time.
 */
#include "app/welcomewizard.h"

#include "style/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The THEME_ macros are joined to the literals by adjacent-string concatenation, so each must
// expand to a string literal. The #nextBtn rules give the Next button the accent colour and depend
// on the object name set in the constructor.
const char kDialogStyle[] =
    "QDialog { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT
    "; } QLabel { color: " THEME_TEXT_SOFT "; font-size: "
    "14px; } QPushButton { background-color: " THEME_CONTROL_RAISED "; color: " THEME_TEXT_BRIGHT
    "; border: none; padding: 8px "
    "16px; border-radius: 4px; font-weight: bold; } QPushButton:hover { "
    "background-color: " THEME_CONTROL_RAISED_HOVER
    "; } QPushButton#nextBtn { background-color: " THEME_ACCENT "; } QPushButton#nextBtn:hover { "
    "background-color: " THEME_ACCENT_HOVER "; }";
const char kBottomBarStyle[] = "background-color: " THEME_PANEL ";";
const char kTitleStyle[] = "font-size: 24px; font-weight: bold; color: " THEME_LINK ";";
const char kImageStyle[] = "border: 2px solid " THEME_DIVIDER
                           "; border-radius: 4px; background-color: " THEME_BACKDROP ";";
const char kDescriptionStyle[] = "font-size: 15px; line-height: 1.4; color: " THEME_TEXT_SOFT ";";

// One slide: its title, the resource path of its picture and its description, all read as UTF-8.
struct Slide
{
    const char *title;
    const char *image;
    const char *text;
};

const Slide kSlides[] = {
    {"Extensive Bible Library", ":/welcome/welcome_1.png",
     "Read the King James Version and the World English Bible, and add any Bible installed "
     "on your system (see Help). The sidebar groups books by Old and New Testament to help "
     "you navigate the Word of God faster than ever before."},
    {"Sermon Builder & Templates", ":/welcome/welcome_2.png",
     "Write your manuscripts and prep sheets side-by-side. Use the 'Templates' menu to "
     "start from the sermon preparation outline. Type [Book Chapter:Verse] to "
     "automatically insert Scripture."},
    {"AI Biblical Assistant", ":/welcome/welcome_3.png",
     "Leverage the power of AI for deep theological research. Ask questions about "
     "Greek/Hebrew, request outlines, or summarize complex passages. In local mode it runs "
     "on your own computer for total privacy."},
    {"Personalize Your Study", ":/welcome/welcome_4.png",
     "Customize fonts, font sizes, and AI performance to match your workflow. Switch between "
     "Local AI and Online modes depending on your hardware and internet availability."},
};

// Counter text with a 1-based index: slideText(1, 4) gives "Slide 1 of 4".
QString slideText(int index, int count)
{
    return QStringLiteral("Slide %1 of %2").arg(index).arg(count);
}

} // namespace

WelcomeWizard::WelcomeWizard(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Verantis"));
    // Fixed at 800×600. Slide images are scaled to fit 720×400, the width left inside a slide's 40
    // px side margins.
    setFixedSize(800, 600);
    setStyleSheet(QString::fromLatin1(kDialogStyle));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Setup the slides
    m_stack = new QStackedWidget(this);
    // Stack order follows kSlides, so stack index i is slide i. m_slideCount, which is 4, has to
    // equal the number of entries here for the counter and the last-slide test to agree.
    for (const Slide &slide : kSlides)
        m_stack->addWidget(createSlide(QString::fromUtf8(slide.title),
                                       QString::fromUtf8(slide.image),
                                       QString::fromUtf8(slide.text)));
    layout->addWidget(m_stack);

    // Setup the bottom bar
    auto *bottomBar = new QWidget(this);
    bottomBar->setFixedHeight(60);
    bottomBar->setStyleSheet(QString::fromLatin1(kBottomBarStyle));
    auto *barLayout = new QHBoxLayout(bottomBar);
    barLayout->setContentsMargins(20, 0, 20, 0);

    m_backButton = new QPushButton(QStringLiteral("Back"), bottomBar);
    m_backButton->setObjectName(QStringLiteral("backBtn"));
    // Off at the start because the first slide is showing.
    m_backButton->setEnabled(false);
    connect(m_backButton, &QPushButton::clicked, this, &WelcomeWizard::prevSlide);

    // The counter starts at slide 1, matching the stack's first page.
    m_slideLabel = new QLabel(slideText(1, m_slideCount), bottomBar);
    m_slideLabel->setObjectName(QStringLiteral("slideLabel"));

    m_nextButton = new QPushButton(QStringLiteral("Next"), bottomBar);
    m_nextButton->setObjectName(QStringLiteral("nextBtn"));
    connect(m_nextButton, &QPushButton::clicked, this, &WelcomeWizard::nextSlide);

    barLayout->addWidget(m_backButton);
    barLayout->addStretch();
    barLayout->addWidget(m_slideLabel);
    barLayout->addStretch();
    barLayout->addWidget(m_nextButton);
    layout->addWidget(bottomBar);
}

QWidget *WelcomeWizard::createSlide(const QString &title, const QString &imagePath,
                                    const QString &description)
{
    // Created without a parent; addWidget in the constructor reparents it into the stack, which
    // then owns it.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(20);

    auto *titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(QStringLiteral("slideTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QString::fromLatin1(kTitleStyle));
    layout->addWidget(titleLabel);

    auto *imageLabel = new QLabel(page);
    imageLabel->setObjectName(QStringLiteral("slideImage"));
    imageLabel->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap(imagePath);
    // A missing resource gives a null pixmap, and the label then names the path instead of staying
    // blank.
    if (pixmap.isNull())
        imageLabel->setText(QStringLiteral("[Image Missing: ") + imagePath + QLatin1Char(']'));
    else
        imageLabel->setPixmap(
            pixmap.scaled(720, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imageLabel->setStyleSheet(QString::fromLatin1(kImageStyle));
    layout->addWidget(imageLabel);

    auto *textLabel = new QLabel(description, page);
    textLabel->setObjectName(QStringLiteral("slideText"));
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    textLabel->setStyleSheet(QString::fromLatin1(kDescriptionStyle));
    layout->addWidget(textLabel);

    return page;
}

void WelcomeWizard::nextSlide()
{
    const int i = m_stack->currentIndex();
    // On the last slide (index 3 of 4), Next closes the dialog with accept instead of moving on.
    if (i >= m_slideCount - 1) {
        accept();
        return;
    }
    m_stack->setCurrentIndex(i + 1);
    m_backButton->setEnabled(true);
    // i is the old 0-based index, so the new slide's 1-based number is i + 2. From index 1 the
    // stack moves to 2 and the counter shows "Slide 3 of 4".
    m_slideLabel->setText(slideText(i + 2, m_slideCount));
    // Arriving at the last slide renames Next, which from then on accepts.
    if (i + 1 == m_slideCount - 1)
        m_nextButton->setText(QStringLiteral("Get Started"));
}

void WelcomeWizard::prevSlide()
{
    const int i = m_stack->currentIndex();
    // Already on the first slide, so there is nothing to go back to.
    if (i == 0)
        return;
    m_stack->setCurrentIndex(i - 1);
    // Any step back leaves the last slide, so Next gets its name back.
    m_nextButton->setText(QStringLiteral("Next"));
    // The old 0-based index is the new slide's 1-based number: from index 3 the counter shows
    // "Slide 3 of 4".
    m_slideLabel->setText(slideText(i, m_slideCount));
    // Reaching index 0 turns Back off again.
    if (i == 1)
        m_backButton->setEnabled(false);
}
