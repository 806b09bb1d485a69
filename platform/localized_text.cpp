/*
 * Routes interface texts through one translator held in an atomic function pointer; without one,
 * the English part of the key is returned.
 */
#include "platform/localized_text.h"

#include <atomic>

namespace kelmar {
namespace {
std::atomic<InterfaceTranslator> currentTranslator{nullptr};
}

QString localizedText(const QString& englishKey)
{
    const InterfaceTranslator translator = currentTranslator.load();
    return translator ? translator(englishKey) : englishTextOf(englishKey);
}

QString englishTextOf(const QString& key)
{
    // "Pinned|filter chip" gives "Pinned"; a key without "|" comes back whole.
    const qsizetype context = key.indexOf(QLatin1Char('|'));
    return context < 0 ? key : key.left(context);
}

void installInterfaceTranslator(InterfaceTranslator translator)
{
    currentTranslator.store(translator);
}

} // namespace kelmar
