/*
 * Cleans a finished report, then prints it, optionally saves it, and returns its verdict. The
 * sweep for NaN and infinities comes first because it can add a failing check and turn the verdict
 * to false. The verdict is read and the text made only after that, so the return value, the
 * console and the file agree.
 */
#include "SelfTest/SelfTestOutput.h"

#include "Platform/Process/AtomicFile.h"
#include "SelfTest/SelfTestReport.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace vorlen::CaptureSelfTest {

namespace {

// Walks depth first and extends the path on the way down: a NaN in the second entry of the array
// under "times" is noted as "times[1]".
void collectNonFinite(JSONValue& value, const QString& path, QStringList& places)
{
    if (JSONValue::Object* object = value.objectValue()) {
        for (auto& [key, member] : *object) {
            collectNonFinite(member, path.isEmpty() ? key : path + QLatin1Char('.') + key, places);
        }
    } else if (JSONValue::Array* array = value.arrayValue()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            collectNonFinite((*array)[i], path + QStringLiteral("[%1]").arg(i), places);
        }
    } else if (const std::optional<double> number = value.doubleValue(); number && !std::isfinite(*number)) {
        places.append(path);
        value = JSONValue();
    }
}

} // namespace

QStringList replaceNonFinite(JSONValue& value)
{
    QStringList places;
    collectNonFinite(value, {}, places);
    return places;
}

bool emitReport(JSONValue report, const std::optional<QString>& outFile)
{
    const QStringList places = replaceNonFinite(report);
    JSONValue::Object* object = report.objectValue();
    if (!places.isEmpty() && object != nullptr) {
        JSONValue& checks = (*object)[QStringLiteral("checks")];
        // A missing member is created by the lookup above, and anything there that is not an array
        // is replaced, so the append below has an array to work on.
        if (checks.arrayValue() == nullptr) {
            checks = JSONValue::Array{};
        }
        checks.arrayValue()->push_back(
            Check{QStringLiteral("finite measurements"), false, places.join(QStringLiteral(", "))}.toJSON());
        (*object)[QStringLiteral("passed")] = false;
    }
    // Stays false when the report is not an object, or when "passed" is missing or not a boolean.
    bool passed = false;
    if (object != nullptr) {
        if (const auto found = object->find(QStringLiteral("passed")); found != object->end()) {
            passed = found->second.boolValue().value_or(false);
        }
    }
    const QByteArray bytes = report.pretty();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (outFile) {
        // `written` carries a folder error past the skipped write, so the one message below serves
        // both steps.
        Result<void> written = AtomicFile::makeFolder(QFileInfo(*outFile).absolutePath());
        if (written) {
            written = AtomicFile::write(*outFile, bytes);
        }
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().message.toUtf8().constData());
        }
    }
    return passed;
}

} // namespace vorlen::CaptureSelfTest
