#include "ai/aihelper.h"

#include <QLabel>
#include <QVBoxLayout>

AiHelper::AiHelper(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_placeholder = new QLabel(tr("The AI assistant is not available yet."), this);
    m_placeholder->setWordWrap(true);
    m_placeholder->setStyleSheet(QStringLiteral("color: #888;"));
    layout->addWidget(m_placeholder);
    layout->addStretch();
}

void AiHelper::setCurrentTranslation(const QString &translation)
{
    m_currentTranslation = translation;
}

void AiHelper::setFontSize(int size)
{
    m_fontSize = size;
}

void AiHelper::setAiMaxTokens(int tokens)
{
    m_aiMaxTokens = tokens;
}

void AiHelper::setContextText(const QString &text)
{
    m_contextText = text;
}
