#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vorlen {

// The presets of the chat-completions service: five known services and "custom". Choosing one writes its base
// URL and model into the language-model settings ("custom" writes nothing); the client reads only those two
// settings, never the provider. Stored by raw value (the case name) in "settings.ai.provider".
enum class AIProvider { anthropic, openai, openrouter, ollama, lmstudio, custom };

// Thread: pure; any thread.
namespace AIProviders {

// The six, in the order every provider pop-up lists them.
const std::array<AIProvider, 6>& all();
QString rawValue(AIProvider provider);
// None for any text that is not one of the six raw values.
std::optional<AIProvider> fromRawValue(const QString& raw);
// "Anthropic (Claude)", "OpenAI", "OpenRouter", "Ollama (local)", "LM Studio (local)", "Custom".
QString title(AIProvider provider);
// The base URL written on choosing it (scheme, host, port where needed, path; no trailing slash); none for custom.
std::optional<QString> baseURL(AIProvider provider);
// The model written on choosing it; none for custom.
std::optional<QString> model(AIProvider provider);
// True for the two servers that run on this computer, which need no key.
bool isLocal(AIProvider provider);

} // namespace AIProviders

} // namespace vorlen
