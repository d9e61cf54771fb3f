#include "Services/Shield/SecretPatterns.h"

#include <memory>

namespace vorlen {

namespace SecretPatterns {

namespace {

QString text(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

} // namespace

const std::vector<TokenPattern>& tokenPatterns()
{
    static const std::vector<TokenPattern> rows = [] {
        struct Row {
            const char* label;
            const char* pattern;
            double confidence;
        };
        // Each row's fixed prefix is the one the service publishes for that credential.
        static const Row table[] = {
            {"Anthropic", R"((?<![A-Za-z0-9])sk-ant-[A-Za-z0-9_\-]{20,})", 0.98},
            {"OpenAI", R"((?<![A-Za-z0-9])sk-(?:proj-|svcacct-|admin-)?[A-Za-z0-9_\-]{20,})", 0.97},
            {"Stripe", R"((?<![A-Za-z0-9])(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,})", 0.97},
            {"Stripe webhook", R"((?<![A-Za-z0-9])whsec_[A-Za-z0-9]{24,})", 0.97},
            // Personal access, OAuth, user-to-server, server-to-server and refresh tokens.
            {"GitHub", R"((?<![A-Za-z0-9])gh[pousr]_[A-Za-z0-9]{30,})", 0.97},
            {"GitHub", R"((?<![A-Za-z0-9])github_pat_[A-Za-z0-9_]{40,})", 0.97},
            {"GitLab", R"((?<![A-Za-z0-9])glpat-[A-Za-z0-9_\-]{20,})", 0.97},
            {"Slack", R"((?<![A-Za-z0-9])xox[abeoprs]-[A-Za-z0-9\-]{10,})", 0.97},
            // The host serves webhooks only; whatever follows it up to a blank or a quote is one: recognition may
            // misread a letter of the path ("/slervices/", "B08)"), which must not leave the rest unmasked.
            {"Slack webhook", R"(hooks\.slack\.com/[^\s"'`<>]{20,})", 0.97},
            // Access key, session key, group, user, role and managed policy identifiers.
            {"AWS access key", R"((?<![A-Z0-9])(?:AKIA|ASIA|AGPA|AIDA|AROA|ANPA)[A-Z0-9]{16}(?![A-Z0-9]))", 0.97},
            {"Google API key", R"((?<![A-Za-z0-9])AIza[A-Za-z0-9_\-]{35})", 0.97},
            {"Google OAuth", R"((?<![A-Za-z0-9])ya29\.[A-Za-z0-9_\-]{20,})", 0.97},
            {"Hugging Face", R"((?<![A-Za-z0-9])hf_[A-Za-z0-9]{30,})", 0.97},
            {"npm", R"((?<![A-Za-z0-9])npm_[A-Za-z0-9]{36})", 0.97},
            {"PyPI", R"((?<![A-Za-z0-9])pypi-[A-Za-z0-9_\-]{40,})", 0.97},
            {"SendGrid", R"((?<![A-Za-z0-9])SG\.[A-Za-z0-9_\-]{16,}\.[A-Za-z0-9_\-]{16,})", 0.97},
            {"Twilio", R"((?<![A-Za-z0-9])SK[0-9a-f]{32}(?![A-Za-z0-9]))", 0.97},
            {"Shopify", R"((?<![A-Za-z0-9])shp(?:at|ss|ca|pa)_[0-9a-fA-F]{32})", 0.97},
            {"DigitalOcean", R"((?<![A-Za-z0-9])do[por]_v1_[0-9a-f]{64})", 0.97},
            {"Doppler", R"((?<![A-Za-z0-9])dp\.(?:pt|st|sa|ct)\.[A-Za-z0-9]{40,})", 0.97},
            {"Bearer token", R"((?i)(?<=bearer )[A-Za-z0-9_\-.=+/]{20,})", 0.97},
            // Any scheme; the user name may be empty ("redis://:password@host"), the password may hold colons.
            {"Credentials in URL", R"((?<=://)[^\s:/@]{0,64}:[^\s/@]{3,128}(?=@))", 0.97},
            // Being typed: the password runs to the line's end and its "@" is still to come. A port is digits only.
            {"Credentials in URL", R"((?<=://)[^\s:/@]{1,64}:(?=[^\s/@]*[^\s/@0-9])[^\s/@]{1,128}$)", 0.9},
            // Being typed, its password not begun: a URL of a service that signs in with a user and a password (a
            // database, a message broker, mail, files), its user name at the line's end. What follows "://" is
            // the secret from its first letter; a host has a dot, or is this machine.
            {"Credentials in URL",
             R"((?i)(?<=postgres://|postgresql://|mysql://|mariadb://|mssql://|sqlserver://|redis://|rediss://|amqp://|amqps://|mongodb://|mongodb\+srv://|mqtt://|mqtts://|clickhouse://|cockroachdb://|couchdb://|neo4j://|neo4j\+s://|ldap://|ldaps://|ftp://|sftp://|smtp://|smtps://|imap://|imaps://)(?!localh?o?s?t?:?$)[^\s:/@.]{5,64}:?$)",
             0.9},
        };
        static std::vector<std::unique_ptr<TextPattern>> owned;
        std::vector<TokenPattern> built;
        for (const Row& row : table) {
            owned.push_back(std::make_unique<TextPattern>(text(row.pattern)));
            built.push_back({QString::fromUtf8(row.label), owned.back().get(), row.confidence});
        }
        return built;
    }();
    return rows;
}

const TextPattern& privateKey()
{
    // PEM (any key type, OpenPGP's block form), PuTTY's key file header, age secret keys.
    static const TextPattern pattern(text(
        R"(-----BEGIN ?(?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?|PuTTY-User-Key-File-|(?<![A-Za-z0-9])AGE-SECRET-KEY-1[A-Z0-9]{20,})"));
    return pattern;
}

const TextPattern& jwt()
{
    // "eyJ" is the base64url form of `{"`, the start of every JSON object.
    static const TextPattern pattern(text(
        R"((?<![A-Za-z0-9_\-])(?:eyJ[A-Za-z0-9_\-]{8,}\.(?:eyJ[A-Za-z0-9_\-]{4,}\.?[A-Za-z0-9_\-]*|[A-Za-z0-9_\-]{8,})(?:\.[A-Za-z0-9_\-]{4,})?|eyJ[A-Za-z0-9_\-]{24,}))"));
    return pattern;
}

const TextPattern& env()
{
    // Shell, env files, YAML, TOML and ini ("name = value", "name: value"), JSON ("\"name\": \"value\""), and keys
    // written after a colon or a brace (npm's "//registry/:_authToken=…", inline objects).
    static const TextPattern pattern(text(
        R"((?:^|[\s;:,{(\[])(?:export\s+|set\s+|\$env:)?["'`]?([A-Za-z_][A-Za-z0-9_.\-]{1,63})["'`]?\s*(?:=|:\s|:=|=>|:(?=["'`]))\s*["'`]{0,2}\s*([^\s"'`]{4,}))"));
    return pattern;
}

const TextPattern& secretName()
{
    static const TextPattern pattern(text(
        R"((?i)(secret|token|passw(or)?d|passwd|pwd|pass$|^pass|private|credential|auth|api[_\-.]?key|access[_\-.]?key|_key$|^key$|dsn|salt|signing|webhook|session|cookie|bearer|license))"));
    return pattern;
}

const TextPattern& urlUserInfo()
{
    static const TextPattern pattern(text(R"(://[^/\s:@]*:[^/\s@]+@)"));
    return pattern;
}

const TextPattern& email()
{
    static const TextPattern pattern(text(
        R"((?<![A-Za-z0-9._%+\-])[A-Za-z0-9][A-Za-z0-9._%+\-]{0,63}@(?:[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,24}(?![A-Za-z0-9\-]))"));
    return pattern;
}

const TextPattern& card()
{
    static const TextPattern pattern(text(R"((?<![0-9])(?:[0-9][ \-]?){12,18}[0-9](?![0-9]))"));
    return pattern;
}

const TextPattern& iban()
{
    static const TextPattern pattern(text(R"((?<![A-Z0-9])[A-Z]{2}[0-9]{2}(?:[ ]?[A-Z0-9]){11,30}(?![A-Z0-9]))"));
    return pattern;
}

const std::vector<const TextPattern*>& phones()
{
    static const TextPattern international(
        text(R"((?<![\w+])\+[1-9][0-9]{0,2}(?:[ .\-]?\(?[0-9]{1,4}\)?){2,6}(?![\w]))"));
    static const TextPattern northAmerican(
        text(R"((?<![\w\-.])\(?[2-9][0-9]{2}\)?[ .\-][2-9][0-9]{2}[ .\-][0-9]{4}(?![\w\-]))"));
    static const TextPattern national(
        text(R"((?<![\w\-.])0 ?\(?[1-9][0-9]{2}\)? ?[0-9]{3} ?[0-9]{2} ?[0-9]{2}(?![\w\-]))"));
    static const std::vector<const TextPattern*> patterns{&international, &northAmerican, &national};
    return patterns;
}

const TextPattern& datePrefix()
{
    static const TextPattern pattern(text(R"(^\d{4}[\-./]\d{1,2}[\-./]\d{1,2})"));
    return pattern;
}

const TextPattern& candidate()
{
    static const TextPattern pattern(text(R"([A-Za-z0-9+/_\-]{20,}={0,2})"));
    return pattern;
}

const TextPattern& digestName()
{
    static const TextPattern pattern(
        text(R"((?i)(sha\d*|md5|hash|digest|checksum|integrity|etag|commit|revision|^rev$))"));
    return pattern;
}

const TextPattern& digestTag()
{
    // "sha256:<hex>" (container images), "sha512-<base64>" (subresource integrity), "sha1=<hex>" (signatures).
    static const TextPattern pattern(text(R"((?i)(?<![A-Za-z0-9])(?:sha(?:1|224|256|384|512)|md5)[:=_\-]$)"));
    return pattern;
}

const TextPattern& uuid()
{
    static const TextPattern pattern(
        text(R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)"));
    return pattern;
}

const TextPattern& uuidStart()
{
    static const TextPattern pattern(text(
        R"(^(?:[0-9a-f]{8}-[0-9a-f]{4}(?:-[0-9a-f]{0,4}(?:-[0-9a-f]{0,4}(?:-[0-9a-f]{0,12})?)?)?|[0-9A-F]{8}-[0-9A-F]{4}(?:-[0-9A-F]{0,4}(?:-[0-9A-F]{0,4}(?:-[0-9A-F]{0,12})?)?)?)\S{0,2}$)"));
    return pattern;
}

const TextPattern& uuidStartShape()
{
    static const TextPattern pattern(text(
        R"(^[0-9A-Za-z]{8}-[0-9A-Za-z]{4}(?:-[0-9A-Za-z]{0,4}(?:-[0-9A-Za-z]{0,4}(?:-[0-9A-Za-z]{0,12})?)?)?\S{0,2}$)"));
    return pattern;
}

const TextPattern& visiblePrefix()
{
    // Tried in order at the start; the first alternative that matches gives the visible length.
    static const TextPattern pattern(text(
        R"(^(?:sk-ant-|sk-proj-|sk-|ghp_|gho_|ghs_|ghu_|github_pat_|glpat-|xox[a-z]-|AKIA|ASIA|AIza|hf_|npm_|eyJ|sk_live_|sk_test_|rk_live_|whsec_))"));
    return pattern;
}

int tokenLength(const QString& token)
{
    struct Fixed {
        const char* prefix;
        int length;
    };
    // Longer prefixes first: "github_pat_" before "gh".
    static const Fixed table[] = {
        {"github_pat_", 93}, {"ghp_", 40},   {"gho_", 40},    {"ghu_", 40},    {"ghs_", 40},    {"ghr_", 40},
        {"glpat-", 26},      {"AIza", 39},   {"npm_", 40},    {"hf_", 37},     {"AKIA", 20},    {"ASIA", 20},
        {"AGPA", 20},        {"AIDA", 20},   {"AROA", 20},    {"ANPA", 20},    {"shpat_", 38},  {"shpss_", 38},
        {"shpca_", 38},      {"shppa_", 38}, {"dop_v1_", 71}, {"doo_v1_", 71}, {"dor_v1_", 71}, {"SG.", 69},
    };
    for (const Fixed& fixed : table) {
        if (token.startsWith(QLatin1String(fixed.prefix))) {
            return fixed.length;
        }
    }
    // Twilio's API keys: "SK" and 32 hexadecimal digits.
    static const TextPattern twilio(text(R"(^SK[0-9a-f]{8})"));
    if (twilio.find(token)) {
        return 34;
    }
    return 0;
}

} // namespace SecretPatterns

} // namespace vorlen
