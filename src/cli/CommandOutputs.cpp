#include "cli/CommandOutputs.h"

#include <iostream>

#include "cli/CommandLine.h"

namespace velmora::cli {

std::vector<NamedPath> GivenOutputs(
    std::initializer_list<std::pair<std::string_view, const std::optional<std::string>*>> outputs)
{
    std::vector<NamedPath> given;
    for (const auto& [role, path] : outputs) {
        if (*path) {
            given.push_back({std::string(role), **path});
        }
    }
    return given;
}
namespace {

void SayCannotWrite(std::string_view command, const OutputFileError& error)
{
    std::cerr << "velmora " << command << ": " << error.what() << '\n';
}

}  // namespace

CommandOutputs::CommandOutputs(const std::vector<NamedPath>& outputs, const Case& inputs, Dash dash)
{
    std::vector<NamedPath> files;
    for (const NamedPath& output : outputs) {
        if (dash == Dash::File || output.Path != "-") {
            files.push_back(output);
        }
    }
    if (const auto conflict = OutputConflict(files, inputs.InputFiles())) {
        throw BadUsage(*conflict);
    }
    for (const NamedPath& file : files) {
        opened_.push_back(std::make_unique<OutputFile>(file.Path));
    }
}

OutputFile* CommandOutputs::For(const std::optional<std::string>& path) const
{
    for (const auto& out : opened_) {
        if (path && out->Path() == *path) {
            return out.get();
        }
    }
    return nullptr;
}

void WriteWhole(OutputFile* out, const std::string& text)
{
    if (out == nullptr) {
        std::cout << text << std::flush;
        return;
    }
    out->Write(text);
    out->Commit();
}

bool WriteWholeOrSay(std::string_view command, OutputFile* out, const std::string& text)
{
    try {
        WriteWhole(out, text);
        return true;
    } catch (const OutputFileError& error) {
        SayCannotWrite(command, error);
        return false;
    }
}

bool OutputsTogether::Write(std::string_view command)
{
    try {
        for (auto& [out, text] : pending_) {
            if (out != nullptr) {
                out->Write(text);
                out->Prepare();
            }
        }
        for (auto& [out, text] : pending_) {
            if (out != nullptr) {
                out->Commit();
            } else {
                std::cout << text << std::flush;
            }
        }
        return true;
    } catch (const OutputFileError& error) {
        SayCannotWrite(command, error);
        return false;
    }
}

}  // namespace velmora::cli
