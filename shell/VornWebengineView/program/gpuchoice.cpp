/*
 * Decides whether the engine gets an extra argument that turns its GPU use off. A GPU option
 * already given, for or against, ends the search at once; only without one are the device nodes
 * tried.
 */
#include "gpuchoice.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// The engine's options that already say how to use the GPU.
const char *const kGpuOptions[] = {
    "--disable-gpu", "--enable-gpu", "--use-gl", "--use-angle", "--ignore-gpu-blocklist",
    "--ignore-gpu-blacklist", "--in-process-gpu", "--enable-unsafe-swiftshader",
};

bool namesGpuOption(const QString &argument)
{
    for (const char *option : kGpuOptions) {
        const QLatin1String name(option);
        // "--use-gl=egl" and "--disable-gpu-compositing" match, but "--use-glue" does not, since
        // the name must end there or go on with '=' or '-'.
        if (argument == name || argument.startsWith(name + QLatin1Char('=')) || argument.startsWith(name + QLatin1Char('-')))
            return true;
    }
    return false;
}

} // namespace

namespace WebGpuChoice {

bool hasUsableRenderNode(const QString &deviceFolder)
{
    // Device nodes are listed only with QDir::System. A missing folder gives an empty list, hence
    // false.
    const QStringList nodes = QDir(deviceFolder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    for (const QString &node : nodes) {
        const QByteArray path = QFile::encodeName(QDir(deviceFolder).filePath(node));
        if (::access(path.constData(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

QStringList extraArguments(const QStringList &arguments, const QString &chromiumFlags, const QString &deviceFolder)
{
    for (const QString &argument : arguments + chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (namesGpuOption(argument))
            return {};
    }
    if (hasUsableRenderNode(deviceFolder))
        return {};
    return {QStringLiteral("--disable-gpu")};
}

} // namespace WebGpuChoice
