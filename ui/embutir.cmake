# Writes a C++ source holding every given file as bytes, looked up by its
# path relative to ui/ (for example "img/maga.png"). Each file is named
# relative to the first of RAIZES (ui/ itself, then the folder of files made
# at build time) that holds it.
string(REPLACE "|" ";" ENTRADAS "${ENTRADAS}")
string(REPLACE "|" ";" RAIZES "${RAIZES}")
set(corpo "")
set(tabela "")
set(i 0)
foreach(arquivo IN LISTS ENTRADAS)
  set(nome "")
  foreach(raiz IN LISTS RAIZES)
    string(FIND "${arquivo}" "${raiz}/" inicio)
    if(nome STREQUAL "" AND inicio EQUAL 0)
      file(RELATIVE_PATH nome ${raiz} ${arquivo})
    endif()
  endforeach()
  if(nome STREQUAL "")
    message(FATAL_ERROR "${arquivo} is outside every root of the page files")
  endif()
  file(READ ${arquivo} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR tamanho "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND corpo "static const unsigned char dados${i}[] = {${bytes}0};\n")
  string(APPEND tabela "    {\"${nome}\", {reinterpret_cast<const char*>(dados${i}), ${tamanho}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${SAIDA} "// Generated at build time from ui/. Do not edit.
#include \"comum/ui_embutida.hpp\"
#include <map>
${corpo}
namespace {
const std::map<std::string_view, std::string_view>& tabela() {
  static const std::map<std::string_view, std::string_view> t = {
${tabela}  };
  return t;
}
}  // namespace
std::optional<std::string_view> arquivoUI(std::string_view nome) {
  auto it = tabela().find(nome);
  if (it == tabela().end()) return std::nullopt;
  return it->second;
}
")
