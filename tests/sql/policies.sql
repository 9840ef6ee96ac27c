-- Access rules of the migration, checked role by role as the REST server would run requests:
-- logged in as authenticator, `set role` to the token's role, the token's claims in
-- request.jwt.claims. Started by the superuser in the project database; stops at the first fault.
\set ON_ERROR_STOP on
\set QUIET on
\set a '11111111-1111-4111-8111-111111111111'
\set b '22222222-2222-4222-8222-222222222222'

insert into auth.users (id, email) values (:'a', 'a@example.test'), (:'b', 'b@example.test');

create schema qcm_test;
grant usage on schema qcm_test to anon, authenticated, postgres;

-- Each per-user table: the columns besides user_id, a sample row for them, and a change.
create function qcm_test.per_user_tables()
  returns table (tab text, cols text, vals text, change text)
  language sql immutable as $$ values
    ('qcm_user_stats', 'total_questions, total_correct, streak_days, last_session',
     '10, 7, 1, ''2026-12-20T19:00:00''', 'streak_days = streak_days + 1'),
    ('qcm_sessions', 'module, score, total, percentage, time_spent, mistakes',
     '''Module 01 - Réglementation aérienne'', 7, 10, 70.0, 125.5, ''[]''', 'score = score + 1'),
    ('qcm_module_stats', 'module, attempts, total_questions, total_correct, best_score, avg_time',
     '''Module 01 - Réglementation aérienne'', 1, 10, 7, 70.0, 125.5', 'attempts = attempts + 1'),
    ('qcm_bookmarks', 'module, question_index',
     '''Module 01 - Réglementation aérienne'', 3', 'question_index = question_index + 1'),
    ('qcm_notes', 'module, question_index, note',
     '''Module 01 - Réglementation aérienne'', 3, ''à revoir''', 'note = note || ''!'''),
    ('qcm_badges', 'badge_name', '''Premier quiz''', 'badge_name = badge_name || ''+''')
  $$;

-- The tables whose own rows a user may delete (the progress reset).
create function qcm_test.deletable(tab text) returns boolean
  language sql immutable as $$ select tab in ('qcm_sessions', 'qcm_module_stats') $$;

-- Runs a statement that must fail with a message starting with `expected`.
create function qcm_test.refused(statement text, expected text) returns void
  language plpgsql as $$
begin
  begin
    execute statement;
  exception when others then
    if sqlerrm like expected || '%' then
      return;
    end if;
    raise exception 'attendu « %… » pour [%], obtenu : %', expected, statement, sqlerrm;
  end;
  raise exception 'accepté à tort pour % : [%] aurait dû échouer (« %… »)',
    current_user, statement, expected;
end $$;

-- The number of rows a statement returns, or changes when it ends with `returning 1`.
create function qcm_test.rows_of(statement text) returns bigint
  language plpgsql as $$
declare
  n bigint;
begin
  execute format('with r as (%s) select count(*) from r', statement) into n;
  return n;
end $$;

create function qcm_test.expect(what text, actual anycompatible, expected anycompatible)
  returns void language plpgsql as $$
begin
  if actual is distinct from expected then
    raise exception '% (%) : attendu %, obtenu %', what, current_user, expected, actual;
  end if;
end $$;

-- Everything the current role sees of the per-user tables, to show that nothing moved.
create function qcm_test.fingerprint() returns text
  language plpgsql as $$
declare
  t record;
  part text;
  whole text := '';
begin
  for t in select tab from qcm_test.per_user_tables() loop
    execute format('select coalesce(string_agg(x::text, ''|'' order by x::text), '''') from public.%I x',
                   t.tab) into part;
    whole := whole || t.tab || ':' || part || ';';
  end loop;
  return whole;
end $$;

create function qcm_test.insert_own_rows() returns void
  language plpgsql as $$
declare
  t record;
begin
  for t in select * from qcm_test.per_user_tables() loop
    -- returning *, as the client asks for the inserted row back
    execute format('insert into public.%I (user_id, %s) values (auth.uid(), %s) returning *',
                   t.tab, t.cols, t.vals);
  end loop;
end $$;

-- What a signed-in user may and may not do to their own rows and to another user's.
create function qcm_test.check_user(other uuid) returns void
  language plpgsql as $$
declare
  t record;
begin
  for t in select * from qcm_test.per_user_tables() loop
    perform qcm_test.expect(t.tab || ' : lignes visibles',
      qcm_test.rows_of(format('select 1 from public.%I', t.tab)), 1::bigint);
    perform qcm_test.expect(t.tab || ' : ses lignes visibles',
      qcm_test.rows_of(format('select 1 from public.%I where user_id = auth.uid()', t.tab)), 1::bigint);
    perform qcm_test.expect(t.tab || ' : mise à jour de sa ligne',
      qcm_test.rows_of(format('update public.%I set %s where user_id = auth.uid() returning 1',
                              t.tab, t.change)), 1::bigint);
    perform qcm_test.expect(t.tab || ' : mise à jour des lignes d''un autre',
      qcm_test.rows_of(format('update public.%I set %s where user_id = %L returning 1',
                              t.tab, t.change, other)), 0::bigint);
    perform qcm_test.refused(
      format('insert into public.%I (user_id, %s) values (%L, %s)', t.tab, t.cols, other, t.vals),
      'new row violates row-level security policy');
    perform qcm_test.refused(
      format('update public.%I set user_id = %L where user_id = auth.uid()', t.tab, other),
      'new row violates row-level security policy');
    if qcm_test.deletable(t.tab) then
      perform qcm_test.expect(t.tab || ' : suppression des lignes d''un autre',
        qcm_test.rows_of(format('delete from public.%I where user_id = %L returning 1',
                                t.tab, other)), 0::bigint);
    else
      perform qcm_test.refused(format('delete from public.%I', t.tab), 'permission denied');
    end if;
  end loop;
end $$;

-- Nobody but the operator writes the bank.
create function qcm_test.check_bank_read_only() returns void
  language plpgsql as $$
begin
  perform qcm_test.refused(
    'insert into public.qcm_questions (category, question) values (''metar'', ''?'')',
    'permission denied');
  perform qcm_test.refused('update public.qcm_questions set question = ''?''', 'permission denied');
  perform qcm_test.refused('delete from public.qcm_questions', 'permission denied');
  perform qcm_test.refused('truncate public.qcm_questions', 'permission denied');
  perform qcm_test.refused('select nextval(''public.qcm_questions_id_seq'')', 'permission denied');
end $$;

-- One finished exam attempt, as the client sends it.
create function qcm_test.insert_attempt(who uuid, client uuid) returns void
  language plpgsql as $$
begin
  insert into public.qcm_exam_attempts
    (user_id, client_id, exam, started_at, duration_s, score, total, pass_mark, passed, modules, questions)
    values (who, client, 'cats', '2026-12-22T10:00:00+01:00', 1834.5, 31, 40, 30, true,
            '[{"module": "Module 06 - Météorologie", "right": 4, "asked": 5}]',
            '[{"id": "meteorologie-042", "module": "Module 06 - Météorologie", "chosen": 3, "correct": 3}]');
end $$;

-- The grants as a whole, over the hosted default privileges: row security on every table,
-- reading for all on the bank, delete only where the reset needs it, no right on a sequence.
select qcm_test.expect('sécurité par ligne sur ' || relname, relrowsecurity, true),
       qcm_test.expect('droits sur ' || relname,
         (select string_agg(r || ':' || p, ' ' order by r, p)
            from unnest(array['anon', 'authenticated']) r,
                 unnest(array['SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'REFERENCES', 'TRIGGER']) p
           where has_table_privilege(r, c.oid, p)),
         case when relname = 'qcm_questions' then 'anon:SELECT authenticated:SELECT'
              when relname = 'qcm_exam_attempts' then 'authenticated:INSERT authenticated:SELECT'
              when qcm_test.deletable(relname) then
                'authenticated:DELETE authenticated:INSERT authenticated:SELECT authenticated:UPDATE'
              else 'authenticated:INSERT authenticated:SELECT authenticated:UPDATE' end)
  from pg_class c where relnamespace = 'public'::regnamespace and relkind = 'r';
select qcm_test.expect('tables du schéma public', count(*), 8::bigint)
  from pg_class where relnamespace = 'public'::regnamespace and relkind = 'r';
select qcm_test.expect('droits sur la séquence ' || relname,
         has_sequence_privilege(r, c.oid, 'USAGE') or has_sequence_privilege(r, c.oid, 'SELECT')
           or has_sequence_privilege(r, c.oid, 'UPDATE'), false)
  from pg_class c, unnest(array['anon', 'authenticated']) r
 where relnamespace = 'public'::regnamespace and relkind = 'S';

\connect - authenticator

-- The anon key alone: the bank and nothing else.
set role anon;
select qcm_test.expect('anon lit la banque', qcm_test.rows_of('select 1 from public.qcm_questions') > 0, true);
select qcm_test.check_bank_read_only();
select qcm_test.refused(format('select * from public.%I', tab), 'permission denied'),
       qcm_test.refused(format('insert into public.%I (user_id, %s) values (%L, %s)', tab, cols, :'a', vals),
                        'permission denied'),
       qcm_test.refused(format('delete from public.%I', tab), 'permission denied')
  from qcm_test.per_user_tables();
reset role;

-- Signed in: reads the bank, never writes it.
set role authenticated;
select set_config('request.jwt.claims', json_build_object('sub', :'a', 'role', 'authenticated')::text, false);
select qcm_test.expect('connecté, lit la banque', qcm_test.rows_of('select 1 from public.qcm_questions') > 0, true);
select qcm_test.check_bank_read_only();

-- A token without a user sees no row and writes none.
select set_config('request.jwt.claims', '{"role": "authenticated"}', false);
select qcm_test.expect(tab || ' sans utilisateur', qcm_test.rows_of(format('select 1 from public.%I', tab)), 0::bigint),
       qcm_test.refused(format('insert into public.%I (user_id, %s) values (%L, %s)', tab, cols, :'a', vals),
                        'new row violates row-level security policy')
  from qcm_test.per_user_tables();

-- B first writes a row in every table and takes its fingerprint.
select set_config('request.jwt.claims', json_build_object('sub', :'b', 'role', 'authenticated')::text, false);
select qcm_test.insert_own_rows();
select qcm_test.fingerprint() as b_before \gset

-- A: own rows in, read, changed; B's rows out of sight and out of reach.
select set_config('request.jwt.claims', json_build_object('sub', :'a', 'role', 'authenticated')::text, false);
select qcm_test.insert_own_rows();
select qcm_test.check_user(:'b');

-- The upserts the client sends (on_conflict=user_id, merge-duplicates), as PostgREST writes them.
insert into public.qcm_user_stats as s (user_id, total_questions, total_correct, streak_days, last_session)
  values (:'a', 30, 21, 4, '2026-12-20T20:00:00')
  on conflict (user_id) do update set total_questions = excluded.total_questions,
    total_correct = excluded.total_correct, streak_days = excluded.streak_days,
    last_session = excluded.last_session;
select qcm_test.expect('upsert fusionné',
  (select row(total_questions, total_correct, streak_days, last_session)::text
     from public.qcm_user_stats where user_id = :'a'),
  row(30, 21, 4, '2026-12-20T20:00:00')::text);
insert into public.qcm_module_stats (user_id, module, attempts, total_questions, total_correct, best_score, avg_time)
  values (:'a', 'Module 06 - Météorologie', 1, 20, 15, 75.0, 60.25)
  on conflict (user_id, module) do update set attempts = excluded.attempts;
select qcm_test.expect('upsert inséré', qcm_test.rows_of('select 1 from public.qcm_module_stats'), 2::bigint);
select qcm_test.refused(format(
  'insert into public.qcm_user_stats (user_id, total_questions) values (%L, 99)
     on conflict (user_id) do update set total_questions = excluded.total_questions', :'b'),
  'new row violates row-level security policy');

-- A session sent again with its client id is refused; another id, or none, goes in.
insert into public.qcm_sessions (user_id, module, score, total, client_id)
  values (:'a', 'Module 06 - Météorologie', 3, 4, '33333333-3333-4333-8333-333333333333');
select qcm_test.refused(format(
  'insert into public.qcm_sessions (user_id, module, score, total, client_id)
     values (%L, ''Module 06 - Météorologie'', 3, 4, ''33333333-3333-4333-8333-333333333333'')', :'a'),
  'duplicate key value violates unique constraint "qcm_sessions_user_id_client_id_key"');
insert into public.qcm_sessions (user_id, module, score, total, client_id)
  values (:'a', 'Module 06 - Météorologie', 3, 4, '44444444-4444-4444-8444-444444444444'),
         (:'a', 'Module 06 - Météorologie', 3, 4, null), (:'a', 'Module 06 - Météorologie', 3, 4, null);
select qcm_test.expect('sessions de A', qcm_test.rows_of('select 1 from public.qcm_sessions'), 5::bigint);

-- Exam attempts: each user reads and inserts their own, and nobody changes one once written.
select set_config('request.jwt.claims', json_build_object('sub', :'b', 'role', 'authenticated')::text, false);
select qcm_test.insert_attempt(:'b', '55555555-5555-4555-8555-555555555555');
select set_config('request.jwt.claims', json_build_object('sub', :'a', 'role', 'authenticated')::text, false);
select qcm_test.insert_attempt(:'a', '55555555-5555-4555-8555-555555555555');
select qcm_test.expect('examens visibles de A', qcm_test.rows_of('select 1 from public.qcm_exam_attempts'), 1::bigint);
select qcm_test.expect('examen de A relu',
  (select questions->0->>'id' from public.qcm_exam_attempts), 'meteorologie-042');
select qcm_test.refused(format('select qcm_test.insert_attempt(%L, gen_random_uuid())', :'b'),
  'new row violates row-level security policy');
select qcm_test.refused(format('select qcm_test.insert_attempt(%L, ''55555555-5555-4555-8555-555555555555'')', :'a'),
  'duplicate key value violates unique constraint "qcm_exam_attempts_user_id_client_id_key"');
select qcm_test.refused('update public.qcm_exam_attempts set score = 40', 'permission denied');
select qcm_test.refused('delete from public.qcm_exam_attempts', 'permission denied');
select qcm_test.refused(
  'insert into public.qcm_exam_attempts (user_id, client_id, exam, started_at, score, total, pass_mark, passed)
     values (auth.uid(), gen_random_uuid(), ''cats'', now(), 41, 40, 30, true)',
  'new row for relation "qcm_exam_attempts" violates check constraint');
reset role;
set role anon;
select qcm_test.refused('select * from public.qcm_exam_attempts', 'permission denied'),
       qcm_test.refused(format('select qcm_test.insert_attempt(%L, gen_random_uuid())', :'a'),
                        'permission denied');
reset role;
set role authenticated;
select set_config('request.jwt.claims', json_build_object('sub', :'b', 'role', 'authenticated')::text, false);
select qcm_test.expect('examen de B intact',
  (select row(score, total, passed)::text from public.qcm_exam_attempts), row(31, 40, true)::text);
select set_config('request.jwt.claims', json_build_object('sub', :'a', 'role', 'authenticated')::text, false);

-- B's rows are exactly as B left them.
select set_config('request.jwt.claims', json_build_object('sub', :'b', 'role', 'authenticated')::text, false);
select qcm_test.expect('lignes de B intactes', qcm_test.fingerprint(), :'b_before');
reset role;

-- Deleting an account takes its rows with it.
\connect - postgres
select qcm_test.expect('lignes de B avant suppression du compte',
  (select count(*) from public.qcm_sessions where user_id = :'b'), 1::bigint);
\connect - supabase_admin
delete from auth.users where id = :'b';
\connect - postgres
select qcm_test.expect('lignes de B après suppression du compte',
  (select count(*) from public.qcm_user_stats where user_id = :'b')
  + (select count(*) from public.qcm_exam_attempts where user_id = :'b')
  + (select count(*) from public.qcm_notes where user_id = :'b'), 0::bigint);
select qcm_test.expect('lignes de A conservées',
  (select count(*) from public.qcm_module_stats where user_id = :'a'), 2::bigint);

-- The progress reset: A deletes their sessions and module figures, and C's stay.
\set c '66666666-6666-4666-8666-666666666666'
\connect - supabase_admin
insert into auth.users (id, email) values (:'c', 'c@example.test');
\connect - authenticator
set role authenticated;
select set_config('request.jwt.claims', json_build_object('sub', :'c', 'role', 'authenticated')::text, false);
select qcm_test.insert_own_rows();
select set_config('request.jwt.claims', json_build_object('sub', :'a', 'role', 'authenticated')::text, false);
select qcm_test.expect('sessions effacées par A',
  qcm_test.rows_of('delete from public.qcm_sessions returning 1'), 5::bigint);
select qcm_test.expect('statistiques par module effacées par A',
  qcm_test.rows_of(format('delete from public.qcm_module_stats where user_id = %L returning 1', :'a')),
  2::bigint);
reset role;
\connect - postgres
select qcm_test.expect('lignes de A après la remise à zéro',
  (select count(*) from public.qcm_sessions where user_id = :'a')
  + (select count(*) from public.qcm_module_stats where user_id = :'a'), 0::bigint);
select qcm_test.expect('lignes de C après la remise à zéro de A',
  (select count(*) from public.qcm_sessions where user_id = :'c')
  + (select count(*) from public.qcm_module_stats where user_id = :'c')
  + (select count(*) from public.qcm_user_stats where user_id = :'c'), 3::bigint);
