/*
 * Opens the service's SQLite database and wraps its prepared statements. abrir creates the file
 * with owner-only permissions and opens a full-mutex connection. It then sets WAL, normal sync and
 * foreign keys, and runs the schema, which is safe to repeat. Comando keeps the first error from
 * preparing, binding or stepping and returns it from status, so a chain of calls needs one check
 * at the end. transacao wraps a callback in BEGIN IMMEDIATE and COMMIT, and rolls back on any
 * failure.
 */
#include "servico/banco.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads the connection's latest error message, so it must be called right after the failing SQLite
// call.
Erro erroSqlite(sqlite3* db) { return Erro::simples(std::string("banco de dados: ") + sqlite3_errmsg(db)); }

// Every statement uses IF NOT EXISTS, so running the schema at each start leaves an existing
// database as it is.
constexpr const char* esquema = R"sql(
CREATE TABLE IF NOT EXISTS contas(
  id INTEGER PRIMARY KEY,
  nome TEXT NOT NULL UNIQUE COLLATE NOCASE,
  sal BLOB NOT NULL,
  hash BLOB NOT NULL,
  iteracoes INTEGER NOT NULL,
  criada_em INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS chaves(
  hash TEXT PRIMARY KEY,
  conta_id INTEGER NOT NULL REFERENCES contas(id) ON DELETE CASCADE,
  criada_em INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tentativas(
  nome TEXT PRIMARY KEY,
  falhas INTEGER NOT NULL,
  ultima_falha INTEGER NOT NULL,
  bloqueada_ate INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tentativas_endereco(
  endereco TEXT PRIMARY KEY,
  falhas INTEGER NOT NULL,
  ultima_falha INTEGER NOT NULL,
  bloqueada_ate INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS avisos(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tag TEXT NOT NULL,
  texto TEXT NOT NULL,
  conta_id INTEGER REFERENCES contas(id) ON DELETE CASCADE,
  criado_em INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS personagens(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  conta_id INTEGER NOT NULL REFERENCES contas(id) ON DELETE CASCADE,
  nome TEXT NOT NULL UNIQUE COLLATE NOCASE,
  nivel INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS farm(
  personagem_id INTEGER PRIMARY KEY REFERENCES personagens(id) ON DELETE CASCADE,
  ativo INTEGER NOT NULL,
  modo TEXT NOT NULL,
  relatorio TEXT NOT NULL,
  vivo INTEGER NOT NULL,
  hp INTEGER NOT NULL,
  mp INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS grupos(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nome TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS membros(
  personagem_id INTEGER PRIMARY KEY REFERENCES personagens(id) ON DELETE CASCADE,
  grupo_id INTEGER NOT NULL REFERENCES grupos(id) ON DELETE CASCADE,
  entrou_em INTEGER NOT NULL,
  ultimo_estado INTEGER NOT NULL DEFAULT 0,
  fora_da_voz INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sinais(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  grupo_id INTEGER NOT NULL,
  de INTEGER NOT NULL,
  para INTEGER NOT NULL,
  tipo TEXT NOT NULL,
  dados TEXT NOT NULL,
  criado_em INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sinais_para ON sinais(para, id);
CREATE INDEX IF NOT EXISTS sinais_criados ON sinais(criado_em);
CREATE TABLE IF NOT EXISTS status(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  login INTEGER NOT NULL,
  game INTEGER NOT NULL,
  online INTEGER NOT NULL);
)sql";

}  // namespace

Comando::Comando(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
    // A failed prepare leaves st_ null; later binds and steps then do nothing, and status reports
    // the kept error.
    if (rc != SQLITE_OK) falhou(rc);
}

Comando::~Comando() { sqlite3_finalize(st_); }

void Comando::falhou(int) {
    // Only the first error is kept; the message comes from the connection, not from the return
    // code.
    if (!erro_) erro_ = erroSqlite(db_);
}

Comando& Comando::ligar(int i, int64_t v) {
    if (st_ && sqlite3_bind_int64(st_, i, v) != SQLITE_OK) falhou(0);
    return *this;
}

Comando& Comando::ligar(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view only has to live through
    // this call.
    if (st_ && sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) falhou(0);
    return *this;
}

Comando& Comando::ligarBlob(int i, std::string_view v) {
    if (st_ && sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) falhou(0);
    return *this;
}

Comando& Comando::ligarNulo(int i) {
    if (st_ && sqlite3_bind_null(st_, i) != SQLITE_OK) falhou(0);
    return *this;
}

bool Comando::proximaLinha() {
    // Once an error is kept no further step runs, so a statement with a failed bind is never
    // executed.
    if (!st_ || erro_) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE is the normal end; any other code is recorded as an error.
    if (rc != SQLITE_DONE) falhou(rc);
    return false;
}

Status Comando::executar() {
    while (proximaLinha()) {
    }
    // Any rows are stepped through and discarded; the result is whatever error was kept.
    return status();
}

int64_t Comando::inteiro(int coluna) const { return sqlite3_column_int64(st_, coluna); }

std::string Comando::texto(int coluna) const {
    // Reading through column_blob returns the stored bytes, embedded zeros included. A NULL value
    // or an empty value gives a null pointer, which becomes an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, coluna));
    int n = sqlite3_column_bytes(st_, coluna);
    return p ? std::string(p, size_t(n)) : std::string();
}

bool Comando::nulo(int coluna) const { return sqlite3_column_type(st_, coluna) == SQLITE_NULL; }

Status Comando::status() const {
    // A statement that prepared to nothing counts as a failure; SQL made only of whitespace or
    // comments does this without any SQLite error.
    if (!st_ && !erro_) return Erro::simples("banco de dados: comando não preparado");
    if (erro_) return *erro_;
    return {};
}

Resultado<std::unique_ptr<Banco>> Banco::abrir(const std::filesystem::path& arquivo) {
    // Created here first, owner-only, so SQLite (which gives its journal
    // files the database's mode) never makes a readable one. An existing
    // file keeps the mode its owner gave it.
    int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Erro::simples("banco de dados: não consegui abrir " + arquivo.string() + ": " + std::strerror(errno));
    ::close(fd);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(arquivo.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 leaves the handle null only when it cannot allocate one, and then there
        // is no message to read.
        Erro e = db ? erroSqlite(db) : Erro::simples("banco de dados: sem memória");
        // A handle returned from a failed open must still be closed; closing a null handle is
        // harmless.
        sqlite3_close(db);
        return e;
    }
    // From here unique_ptr owns the connection, so every early return below closes it through the
    // destructor.
    std::unique_ptr<Banco> banco(new Banco(db));
    // The admin commands write from another process while the server runs:
    // WAL lets readers go on, the busy timeout makes writers wait their turn.
    sqlite3_busy_timeout(db, 5000);
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        if (auto s = banco->exec(sql); !s) return s.erro();
    }
    if (auto s = banco->criarEsquema(); !s) return s.erro();
    return banco;
}

Banco::~Banco() { sqlite3_close(db_); }

Status Banco::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return erroSqlite(db_);
    return {};
}

Status Banco::criarEsquema() { return exec(esquema); }

Status Banco::transacao(const std::function<Status()>& corpo) {
    // IMMEDIATE takes the write lock at the start, so a busy database fails here, after the busy
    // timeout, rather than partway through corpo.
    if (auto s = exec("BEGIN IMMEDIATE"); !s) return s;
    Status s = corpo();
    if (s) s = exec("COMMIT");
    // The rollback's own result is discarded so the first error is the one returned; a failed
    // COMMIT also leads here.
    if (!s) (void)exec("ROLLBACK");
    return s;
}
