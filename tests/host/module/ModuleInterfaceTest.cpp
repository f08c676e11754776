#include "ModuleHost.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
// The names the module's dynamic symbol table defines for others to bind to.
std::set<std::string> exportedSymbols (const std::string& file, std::string& error)
{
    std::ifstream stream (file, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    std::set<std::string> names;

    if (bytes.size() < sizeof (Elf64_Ehdr) || bytes[EI_CLASS] != ELFCLASS64)
    {
        error = "not a 64-bit ELF file";
        return names;
    }

    const auto& header = *reinterpret_cast<const Elf64_Ehdr*> (bytes.data());
    if (header.e_shoff + (std::size_t) header.e_shnum * sizeof (Elf64_Shdr) > bytes.size())
    {
        error = "truncated section headers";
        return names;
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header.e_shoff);

    for (int s = 0; s < header.e_shnum; ++s)
    {
        if (sections[s].sh_type != SHT_DYNSYM || sections[s].sh_link >= header.e_shnum)
            continue;

        const auto& strings = sections[sections[s].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes.data() + sections[s].sh_offset);
        const auto count = sections[s].sh_size / sizeof (Elf64_Sym);

        for (std::size_t i = 0; i < count; ++i)
        {
            const auto binding = ELF64_ST_BIND (symbols[i].st_info);
            if (symbols[i].st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            if (strings.sh_offset + symbols[i].st_name < bytes.size())
                names.insert (bytes.data() + strings.sh_offset + symbols[i].st_name);
        }
    }

    return names;
}

// Two plug-ins built from different versions of this code in one host must
// never bind to each other's code: the module exports its entry points only.
TEST (ModuleInterface, ExportsOnlyTheEntryPoints)
{
    std::string error;
    const auto names = exportedSymbols (moduleFile(), error);
    ASSERT_TRUE (error.empty()) << error;

    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (names, entryPoints);
}

// A host offers a stepped parameter as steps (a list, a stepped knob) and
// records its automation as steps.
TEST (ModuleInterface, DampersTopIsSteppedOverItsKeys)
{
    Vst3Module module (moduleFile());
    PluginInstance plugin (module);
    ASSERT_TRUE (plugin.isValid()) << plugin.error();

    vst::ParameterInfo info {};
    ASSERT_TRUE (plugin.getParameterInfo (vst3ParameterId ("dampersTop"), info));
    EXPECT_EQ (info.stepCount, 40) << "41 keys from 48 to 88";
    EXPECT_NE (info.flags & vst::ParameterInfo::kCanAutomate, 0);

    // Each step is one key.
    for (int step = 0; step <= info.stepCount; ++step)
    {
        vst::String128 text {};
        ASSERT_EQ (plugin.parameterText (info.id, step / (double) info.stepCount, text), Steinberg::kResultOk);
        std::string ascii;
        for (int i = 0; i < 128 && text[i] != 0; ++i)
            ascii += (char) text[i];
        EXPECT_EQ (ascii, std::to_string (48 + step)) << "step " << step;
    }
}
} // namespace
} // namespace vellanor::testing
