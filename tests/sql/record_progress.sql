-- qcm_record_progress, called as the REST server calls it: logged in as authenticator, `set role`
-- to the token's role, the token's claims in request.jwt.claims. Run by the superuser after
-- policies.sql, whose qcm_test helpers it uses; stops at the first fault.
\set ON_ERROR_STOP on
\set QUIET on
\set c '33333333-3333-4333-8333-333333333333'
\set d '44444444-4444-4444-8444-444444444444'

insert into auth.users (id, email) values (:'c', 'c@example.test'), (:'d', 'd@example.test');

-- A session as the application sends it.
create function qcm_test.session(client_id text, module text, score int, total int,
                                 time_spent float8, recorded_at text default null)
  returns jsonb language sql immutable as $$
    select jsonb_build_object('client_id', client_id, 'module', module, 'score', score,
      'total', total, 'percentage', case total when 0 then 0 else score::float8 / total * 100 end,
      'time_spent', time_spent, 'mistakes', '[]', 'recorded_at', recorded_at)
  $$;

create function qcm_test.record(variadic sessions jsonb[]) returns json
  language sql as $$
    select public.qcm_record_progress(jsonb_build_object('sessions', to_jsonb(sessions)))
  $$;

-- Only signed-in users may call it, and it runs with their rights, not its owner's.
select qcm_test.expect('security invoker', prosecdef, false),
       qcm_test.expect('anon peut l''appeler', has_function_privilege('anon', p.oid, 'EXECUTE'), false),
       qcm_test.expect('authenticated peut l''appeler',
                       has_function_privilege('authenticated', p.oid, 'EXECUTE'), true)
  from pg_proc p where proname = 'qcm_record_progress';

-- The figures follow the application's rules: running average, best percentage kept, a quiz of
-- no question leaving the best score alone, last_session from the last session that has one.
create function qcm_test.check_figures(what text, want_questions int, want_correct int,
                                       want_attempts int, want_avg_time float8) returns void
  language plpgsql as $$
begin
  perform qcm_test.expect(what || ' : totaux',
    (select row(s.total_questions, s.total_correct, s.last_session)::text from public.qcm_user_stats s),
    row(want_questions, want_correct, '2026-12-22T09:10:00')::text);
  perform qcm_test.expect(what || ' : module',
    (select row(m.attempts, m.total_questions, m.total_correct, m.best_score, m.avg_time)::text
       from public.qcm_module_stats m where m.module = 'Module 06 - Météorologie'),
    row(want_attempts, want_questions, want_correct, 70.0::float8, want_avg_time)::text);
  perform qcm_test.expect(what || ' : module vide',
    (select row(m.attempts, m.best_score)::text from public.qcm_module_stats m
      where m.module = 'Module 01 - Réglementation aérienne'),
    row(1, 0.0::float8)::text);
end $$;
\connect - authenticator

set role anon;
select qcm_test.refused($$select public.qcm_record_progress('{"sessions": []}')$$,
                        'permission denied for function qcm_record_progress');
reset role;

set role authenticated;
select set_config('request.jwt.claims', '{"role": "authenticated"}', false);
select qcm_test.refused($$select public.qcm_record_progress('{"sessions": []}')$$,
                        'permission denied for function qcm_record_progress');

-- D records a session first; nothing C sends may touch it.
select set_config('request.jwt.claims', json_build_object('sub', :'d', 'role', 'authenticated')::text, false);
select qcm_test.record(qcm_test.session('d0000000-0000-4000-8000-000000000001', 'Module 06 - Météorologie', 1, 2, 5));
select qcm_test.fingerprint() as d_before \gset

select set_config('request.jwt.claims', json_build_object('sub', :'c', 'role', 'authenticated')::text, false);
select qcm_test.record(
  qcm_test.session('c0000000-0000-4000-8000-000000000001', 'Module 06 - Météorologie', 7, 10, 300.5, '2026-12-22T09:00:00'),
  qcm_test.session('c0000000-0000-4000-8000-000000000002', 'Module 06 - Météorologie', 5, 10, 100, '2026-12-22T09:10:00'),
  qcm_test.session('c0000000-0000-4000-8000-000000000003', 'Module 01 - Réglementation aérienne', 0, 0, 12)
    || jsonb_build_object('user_id', :'d')) as first_call \gset
select qcm_test.expect('sessions insérées', json_array_length((:'first_call')::json -> 'sessions'), 3),
       qcm_test.expect('ordre des sessions',
         (:'first_call')::json -> 'sessions' -> 1 ->> 'client_id', 'c0000000-0000-4000-8000-000000000002'),
       qcm_test.expect('totaux renvoyés', (:'first_call')::json -> 'user_stats' ->> 'total_questions', '20'),
       qcm_test.expect('lignes de module renvoyées',
         json_array_length((:'first_call')::json -> 'module_stats'), 2);

select qcm_test.check_figures('premier appel', 20, 12, 2, 200.25);
select qcm_test.expect('sessions de C', qcm_test.rows_of('select 1 from public.qcm_sessions'), 3::bigint),
       qcm_test.expect('sessions toutes à C',
         qcm_test.rows_of(format('select 1 from public.qcm_sessions where user_id = %L', :'c')), 3::bigint);

-- Sent again (an answer lost on the way): nothing changes, and the answer says so.
select qcm_test.record(
  qcm_test.session('c0000000-0000-4000-8000-000000000002', 'Module 06 - Météorologie', 5, 10, 100)) as again \gset
select qcm_test.expect('renvoi : aucune session', json_array_length((:'again')::json -> 'sessions'), 0);
select qcm_test.check_figures('renvoi', 20, 12, 2, 200.25);

-- A fault anywhere in a call writes nothing of it.
select qcm_test.refused($$select qcm_test.record(
    qcm_test.session('c0000000-0000-4000-8000-000000000004', 'Module 06 - Météorologie', 9, 10, 1),
    qcm_test.session('c0000000-0000-4000-8000-000000000005', 'Module 06 - Météorologie', 9, 10, 1)
      || '{"score": "neuf"}')$$, 'sessions[1]: score must be a number');
select qcm_test.refused($$select qcm_test.record(jsonb_build_object('module', 'M'))$$,
                        'sessions[0]: client_id must be a text');
select qcm_test.refused($$select qcm_test.record(qcm_test.session('pas-un-uuid', 'M', 1, 1, 1))$$,
                        'invalid input syntax for type uuid');
select qcm_test.refused($$select public.qcm_record_progress('{"sessions": [], "badges": []}')$$,
                        'unknown key in payload: badges');
select qcm_test.refused($$select public.qcm_record_progress('[]')$$, 'payload must be a JSON object');
select qcm_test.check_figures('appels refusés', 20, 12, 2, 200.25);
select qcm_test.expect('appel vide',
  public.qcm_record_progress('{}') ->> 'sessions', '[]');

-- Reviews go in with the sessions of the same call, once each; a faulty one writes nothing.
select public.qcm_record_progress(jsonb_build_object(
  'sessions', jsonb_build_array(qcm_test.session('c0000000-0000-4000-8000-000000000006', 'Module 06 - Météorologie', 7, 10, 1, '2026-12-22T09:10:00')),
  'reviews', jsonb_build_array(
    jsonb_build_object('client_id', 'c1000000-0000-4000-8000-000000000001', 'question_id', 'meteorologie-042',
                       'reviewed_at', '2026-12-23T09:00:00.123Z', 'grade', 'again', 'user_id', :'d'),
    jsonb_build_object('client_id', 'C1000000-0000-4000-8000-000000000002', 'question_id', 'navigation-007',
                       'reviewed_at', '2026-12-23 10:00:00+01', 'grade', 'good')))) as with_reviews \gset
select qcm_test.expect('révisions ajoutées', ((:'with_reviews')::json ->> 'reviews_added')::int, 2),
       qcm_test.expect('session de l''appel', json_array_length((:'with_reviews')::json -> 'sessions'), 1),
       qcm_test.expect('révisions de C',
         (select string_agg(question_id || ' ' || grade || ' ' || reviewed_at::text, ', ' order by id)
            from public.qcm_reviews where user_id = :'c'),
         'meteorologie-042 again 2026-12-23 09:00:00.123+00, navigation-007 good 2026-12-23 09:00:00+00');
select qcm_test.expect('révisions renvoyées', (public.qcm_record_progress(jsonb_build_object('reviews', jsonb_build_array(
    jsonb_build_object('client_id', 'c1000000-0000-4000-8000-000000000002', 'question_id', 'navigation-007',
                       'reviewed_at', '2026-12-23T11:00:00Z', 'grade', 'hard')))) ->> 'reviews_added')::int, 0);
select qcm_test.refused($$select public.qcm_record_progress(jsonb_build_object(
    'sessions', jsonb_build_array(qcm_test.session('c0000000-0000-4000-8000-000000000007', 'M', 1, 1, 1)),
    'reviews', jsonb_build_array(jsonb_build_object('client_id', 'c1000000-0000-4000-8000-000000000003',
      'question_id', 'q', 'reviewed_at', '2026-12-23T09:00:00Z', 'grade', 'easy'))))$$,
  'new row for relation "qcm_reviews" violates check constraint "qcm_reviews_grade_check"');
select qcm_test.refused($$select public.qcm_record_progress('{"reviews": [{"client_id": "c1000000-0000-4000-8000-000000000004", "question_id": "q", "reviewed_at": "2026-12-23T09:00:00Z", "grade": 3}]}')$$,
  'reviews[0]: grade must be a text');
select qcm_test.refused($$select public.qcm_record_progress('{"reviews": {}}')$$,
  'payload.reviews must be a JSON array');
select qcm_test.expect('rien de l''appel refusé',
  (select count(*) from public.qcm_sessions where client_id = 'c0000000-0000-4000-8000-000000000007')
  + (select count(*) from public.qcm_reviews where user_id = :'c'), 2::bigint);

-- D's rows are exactly as D left them.
select set_config('request.jwt.claims', json_build_object('sub', :'d', 'role', 'authenticated')::text, false);
select qcm_test.expect('lignes de D intactes', qcm_test.fingerprint(), :'d_before');
reset role;
