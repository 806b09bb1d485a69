#include "platform/localized_text.h"

#include <atomic>

namespace kelmar {
namespace {
std::atomic<InterfaceTranslator> currentTranslator{nullptr};
}

QString localizedText(const QString& englishKey)
{
    const InterfaceTranslator translator = currentTranslator.load();
    return translator ? translator(englishKey) : englishKey;
}

void installInterfaceTranslator(InterfaceTranslator translator)
{
    currentTranslator.store(translator);
}

} // namespace kelmar
