/*
 * Gives each attachment error its text name and builds the exception's message from it.
 */
#include "services/attachments/attachment_types.h"

QString attachmentErrorName(AttachmentError error)
{
    switch (error) {
    case AttachmentError::unsupportedType:
        return QStringLiteral("unsupportedType");
    case AttachmentError::tooLarge:
        return QStringLiteral("tooLarge");
    case AttachmentError::limitReached:
        return QStringLiteral("limitReached");
    case AttachmentError::ioFailure:
        break;
    }
    return QStringLiteral("ioFailure");
}

// toString reads m_error, so that member must stay declared before m_text. Storing the text lets
// what() return a pointer that lives as long as the exception.
AttachmentException::AttachmentException(AttachmentError error)
    : m_error(error)
    , m_text(toString().toStdString())
{
}

QString AttachmentException::toString() const
{
    return QStringLiteral("AttachmentException(") + attachmentErrorName(m_error) + QLatin1Char(')');
}
