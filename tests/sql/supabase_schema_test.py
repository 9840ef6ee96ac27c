#!/usr/bin/env python3
"""Applies supabase/ to a throw-away PostgreSQL 15 cluster that stands in for a hosted project,
then checks the bank, the access rules per role and user, and the seed's escaping.

The cluster lives in a temporary folder with a unix socket there and no TCP. initdb and postgres
refuse to run as root, so under root they run as the `postgres` system user."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
PG_BIN = Path(os.environ.get("QCM_PG_BIN", "/usr/lib/postgresql/15/bin"))
STEP_TIMEOUT = 30  # seconds; the whole test takes a few


class Failure(Exception):
    pass


def run(command, what, env=None):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=STEP_TIMEOUT, env=env)
    except subprocess.TimeoutExpired as error:
        raise Failure(f"{what} : pas de réponse après {STEP_TIMEOUT} s") from error
    if done.returncode != 0:
        raise Failure(f"{what} : échec (code {done.returncode})\n{done.stderr or done.stdout}")
    return done.stdout


class Cluster:
    def __init__(self, folder):
        self.folder = folder
        self.data = folder / "data"
        self.log = folder / "server.log"
        self.started = False
        self.as_owner = []
        if os.geteuid() == 0:
            try:
                owner = pwd.getpwnam("postgres")
            except KeyError as error:
                raise Failure("utilisateur système « postgres » absent : installez le paquet postgresql") from error
            os.chown(folder, owner.pw_uid, owner.pw_gid)
            self.as_owner = ["runuser", "-u", "postgres", "--"]
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        self.env.update(PGHOST=str(folder), PGPORT="5432", PGCONNECT_TIMEOUT="10")

    def start(self):
        run(self.as_owner + [str(PG_BIN / "initdb"), "-D", str(self.data), "-U", "supabase_admin",
                             "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"], "initdb")
        with open(self.data / "postgresql.conf", "a", encoding="utf-8") as conf:
            conf.write(f"\nlisten_addresses = ''\nunix_socket_directories = '{self.folder}'\n"
                       "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                       "max_connections = 20\n")
        self.started = True
        run(self.as_owner + [str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-l", str(self.log),
                             "-w", "-t", str(STEP_TIMEOUT), "start"], "démarrage du serveur")

    def stop(self):
        if self.started:
            self.started = False
            try:
                subprocess.run(self.as_owner + [str(PG_BIN / "pg_ctl"), "-D", str(self.data),
                                                "-m", "immediate", "-w", "stop"],
                               capture_output=True, timeout=STEP_TIMEOUT)
            except subprocess.TimeoutExpired:
                print("attention : le serveur de test ne s'est pas arrêté", file=sys.stderr)

    def psql(self, user, database, what, file=None, command=None):
        args = [str(PG_BIN / "psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1",
                "-U", user, "-d", database]
        args += ["-f", str(file)] if file else ["-c", command]
        return run(args, what, env=self.env)

    def anon_json(self, query, what):
        """One JSON value read with the anon role, as the REST server would."""
        out = self.psql("authenticator", "qcm", what, command=f"set role anon; {query}")
        return json.loads(out)

    def server_problems(self):
        """The server's own error lines, which say why it would not start or what it refused."""
        try:
            lines = self.log.read_text(encoding="utf-8", errors="replace").splitlines()
        except OSError:
            return ""
        return "\n".join([l for l in lines if any(w in l for w in ("ERROR", "FATAL", "PANIC"))][-20:])


def bank_rows(folder, categories):
    rows = []
    for category in categories:
        for row in json.loads((folder / f"{category}.json").read_text(encoding="utf-8")):
            rows.append({"question_id": row.get("id"), "category": category, "question": row["question"],
                         "answers": [{"text": a["text"], "isCorrect": a["isCorrect"]} for a in row["answers"]],
                         "explanation": row.get("explanation"), "source": row.get("source"),
                         "figure": row.get("figure")})
    return rows


def check(condition, message):
    if not condition:
        raise Failure(message)


def apply_supabase(cluster):
    cluster.psql("supabase_admin", "postgres", "projet hébergé simulé", file=HERE / "hosted_stand_in.sql")
    migrations = sorted((REPO / "supabase" / "migrations").glob("*.sql"))
    check(migrations, "aucune migration dans supabase/migrations")
    for migration in migrations:
        cluster.psql("postgres", "qcm", f"migration {migration.name}", file=migration)
    cluster.psql("postgres", "qcm", "supabase/seed.sql", file=REPO / "supabase" / "seed.sql")


def check_bank_matches_files(cluster):
    counts = cluster.anon_json(
        "select coalesce(json_object_agg(category, n), '{}') from "
        "(select category, count(*) as n from public.qcm_questions group by category) c",
        "lecture de la banque par anon")
    expected = {}
    for path in (REPO / "bank").glob("*.json"):
        try:
            rows = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            raise Failure(f"{path} illisible ({error})") from error
        if rows:
            expected[path.stem] = len(rows)
    differences = [f"{category} : {counts.get(category, 0)} en base, {expected.get(category, 0)} dans bank/"
                   for category in sorted(set(counts) | set(expected))
                   if counts.get(category) != expected.get(category)]
    check(not differences, "le seed ne donne pas la banque de bank/ (scripts/gen-seed à relancer ?) :\n  "
          + "\n  ".join(differences))
    ids = cluster.anon_json(
        "select coalesce(json_object_agg(category, ids), '{}') from (select category, "
        "json_agg(question_id order by id) as ids from public.qcm_questions group by category) c",
        "lecture des ids de la banque par anon")
    for path in sorted((REPO / "bank").glob("*.json")):
        wanted = [row.get("id") for row in json.loads(path.read_text(encoding="utf-8"))]
        check(ids.get(path.stem, []) == wanted,
              f"{path.stem} : les question_id en base ne sont pas les id de {path.name} dans l'ordre")
    figures = cluster.anon_json(
        "select coalesce(json_object_agg(category, figures), '{}') from (select category, "
        "json_agg(figure order by id) as figures from public.qcm_questions group by category) c",
        "lecture des figures de la banque par anon")
    for path in sorted((REPO / "bank").glob("*.json")):
        wanted = [row.get("figure") for row in json.loads(path.read_text(encoding="utf-8"))]
        check(figures.get(path.stem, []) == wanted,
              f"{path.stem} : les figures en base ne sont pas celles de {path.name} dans l'ordre")


def check_question_ids_unique(cluster):
    """question_id refuses a second row with the same id; rows without one never collide."""
    taken = cluster.psql("postgres", "qcm", "un id de la banque",
                         command="select question_id from public.qcm_questions "
                                 "where question_id is not null limit 1").strip()
    check(taken, "aucune question de la banque n'a de question_id")
    cluster.psql("postgres", "qcm", "deux questions sans question_id",
                 command="begin; insert into public.qcm_questions (category, question) values "
                         "('metar', 'a'), ('metar', 'b'); rollback;")
    statement = ("begin; insert into public.qcm_questions (question_id, category, question) "
                 f"values ('{taken}', 'metar', 'c'); rollback;")
    done = subprocess.run([str(PG_BIN / "psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-U", "postgres",
                           "-d", "qcm", "-c", statement], capture_output=True, text=True,
                          timeout=STEP_TIMEOUT, env=cluster.env)
    wanted = 'duplicate key value violates unique constraint "qcm_questions_question_id_key"'
    check(done.returncode != 0 and wanted in done.stderr,
          f"un question_id en double aurait dû être refusé ({wanted}) :\n{done.stderr or done.stdout}")


def check_figure_ids(cluster):
    """figure takes a figure id or null: the id becomes a file name in the application."""
    cluster.psql("postgres", "qcm", "des questions avec et sans figure",
                 command="begin; insert into public.qcm_questions (category, question, figure) values "
                         "('navigation', 'a', 'carte-oaci-01'), ('navigation', 'b', null); rollback;")
    for figure in ("../carte-01", "Carte-01", "carte-1", "carte-01.svg", "carte--oaci-01"):
        statement = ("begin; insert into public.qcm_questions (category, question, figure) "
                     f"values ('navigation', 'c', '{figure}'); rollback;")
        done = subprocess.run([str(PG_BIN / "psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-U",
                               "postgres", "-d", "qcm", "-c", statement], capture_output=True, text=True,
                              timeout=STEP_TIMEOUT, env=cluster.env)
        wanted = 'violates check constraint "qcm_questions_figure_form"'
        check(done.returncode != 0 and wanted in done.stderr,
              f"la figure « {figure} » aurait dû être refusée ({wanted}) :\n{done.stderr or done.stdout}")


def check_reseed_round_trip(cluster, folder):
    """Tricky texts come back byte for byte, in module order then file order; users keep their rows."""
    fixture = HERE / "fixtures" / "bank"
    seed = folder / "fixture_seed.sql"
    run([sys.executable, str(REPO / "scripts" / "gen-seed"), "--bank", str(fixture), "--output", str(seed)],
        "gen-seed sur la banque de test")
    def user_rows():
        return cluster.psql("postgres", "qcm", "lignes des utilisateurs",
                            command="select count(*) from public.qcm_user_stats").strip()
    before = user_rows()
    for attempt in ("premier", "second"):
        cluster.psql("postgres", "qcm", f"{attempt} passage du seed de test", file=seed)
    got = cluster.anon_json(
        "select coalesce(json_agg(json_build_object('question_id', question_id, 'category', category, "
        "'question', question, "
        "'answers', answers, 'explanation', explanation, 'source', source, 'figure', figure) "
        "order by id), '[]') "
        "from public.qcm_questions", "relecture de la banque de test")
    expected = bank_rows(fixture, ["reglementation-aerienne", "metar"])
    for number, (want, have) in enumerate(zip(expected, got), start=1):
        check(want == have, f"question {number} relue autrement :\n attendu {want}\n obtenu  {have}")
    check(len(got) == len(expected), f"{len(got)} questions après deux seeds, {len(expected)} attendues")
    kept = user_rows()
    check(kept == before, f"le seed a touché aux lignes des utilisateurs ({kept} ligne(s) au lieu de {before})")


def check_concurrent_calls(cluster, folder):
    """Two programs on one account recording at once, each batch holding one session of its own
    and one that both send: every session and every figure counted exactly once."""
    user = "55555555-5555-4555-8555-555555555555"
    cluster.psql("supabase_admin", "qcm", "compte partagé",
                 command=f"insert into auth.users (id, email) values ('{user}', 'e@example.test')")
    modules = ["Module 01 - Réglementation aérienne", "Module 05 - Météorologie", "Module 07 - Navigation"]
    calls = 300

    def session(client_id, module, score):
        return {"client_id": client_id, "module": module, "score": score, "total": 4,
                "percentage": score * 25.0, "time_spent": 1.0, "mistakes": "[]",
                "recorded_at": "2026-12-22T10:00:00"}

    scripts = []
    for program in (0, 1):
        lines = ["\\set ON_ERROR_STOP on", "set role authenticated;",
                 "select set_config('request.jwt.claims', "
                 f"'{{\"sub\": \"{user}\", \"role\": \"authenticated\"}}', false);"]
        for i in range(calls):
            own = session(f"{program + 1:08d}-0000-4000-8000-{i:012d}", modules[i % 3], program + 1)
            shared = session(f"00000003-0000-4000-8000-{i:012d}", modules[(i + 1) % 3], 3)
            batch = [own, shared] if program == 0 else [shared, own]
            payload = json.dumps({"sessions": batch}, ensure_ascii=False).replace("'", "''")
            lines.append(f"select 1 from public.qcm_record_progress('{payload}');")
        script = folder / f"program_{program}.sql"
        script.write_text("\n".join(lines) + "\n", encoding="utf-8")
        if cluster.as_owner:
            os.chmod(script, 0o644)
        scripts.append(script)

    args = [str(PG_BIN / "psql"), "-X", "-q", "-At", "-U", "authenticator", "-d", "qcm", "-o", "/dev/null"]
    programs = [subprocess.Popen(args + ["-f", str(script)], env=cluster.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for script in scripts]
    for number, program in enumerate(programs):
        try:
            _, errors = program.communicate(timeout=STEP_TIMEOUT * 2)
        except subprocess.TimeoutExpired as error:
            for other in programs:
                other.kill()
            raise Failure("appels simultanés : pas de fin après {} s".format(STEP_TIMEOUT * 2)) from error
        check(program.returncode == 0, f"appels simultanés, programme {number} : {errors}")

    got = json.loads(cluster.psql("postgres", "qcm", "relecture du compte partagé", command=(
        "select json_build_object("
        f"'sessions', (select count(*) from public.qcm_sessions where user_id = '{user}'),"
        f"'totals', (select json_build_object('questions', total_questions, 'correct', total_correct)"
        f"           from public.qcm_user_stats where user_id = '{user}'),"
        f"'attempts', (select sum(attempts) from public.qcm_module_stats where user_id = '{user}'),"
        f"'questions', (select sum(total_questions) from public.qcm_module_stats where user_id = '{user}'),"
        f"'avg_times', (select json_agg(distinct avg_time) from public.qcm_module_stats where user_id = '{user}'))")))
    sessions = 3 * calls
    expected = {"sessions": sessions, "totals": {"questions": 4 * sessions, "correct": 6 * calls},
                "attempts": sessions, "questions": 4 * sessions, "avg_times": [1.0]}
    check(got == expected, f"appels simultanés sur un compte :\n attendu {expected}\n obtenu  {got}")


def main():
    for tool in ("initdb", "pg_ctl", "psql"):
        if not (PG_BIN / tool).is_file():
            print(f"ÉCHEC : PostgreSQL 15 introuvable ({PG_BIN / tool} absent) ; "
                  "installez le paquet postgresql (scripts/setup le fait).", file=sys.stderr)
            return 1

    def interrupted(signum, _frame):
        raise Failure(f"interrompu (signal {signum})")
    signal.signal(signal.SIGTERM, interrupted)

    folder = Path(tempfile.mkdtemp(prefix="qcm-sql-", dir="/tmp"))
    cluster = None
    try:
        cluster = Cluster(folder)
        cluster.start()
        apply_supabase(cluster)
        check_bank_matches_files(cluster)
        check_question_ids_unique(cluster)
        check_figure_ids(cluster)
        cluster.psql("supabase_admin", "qcm", "règles d'accès (tests/sql/policies.sql)", file=HERE / "policies.sql")
        cluster.psql("supabase_admin", "qcm", "qcm_record_progress (tests/sql/record_progress.sql)",
                     file=HERE / "record_progress.sql")
        check_concurrent_calls(cluster, folder)
        check_reseed_round_trip(cluster, folder)
    except Failure as failure:
        print(f"ÉCHEC : {failure}", file=sys.stderr)
        if cluster:
            problems = cluster.server_problems()
            if problems:
                print(f"--- journal du serveur ---\n{problems}", file=sys.stderr)
        return 1
    finally:
        if cluster:
            cluster.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("supabase/ : migration, seed et règles d'accès vérifiés")
    return 0


if __name__ == "__main__":
    sys.exit(main())
