-- QCM ORVEL Pro: qcm_record_progress takes the reviews too, so that the reviews made during a quiz
-- go out with its session in one call (and those of a review quiz, which records no session, in a
-- call of their own). The payload gains a key: {"sessions": [...], "reviews": [...]}, both
-- optional. Each review is an object with client_id, question_id, reviewed_at (ISO 8601 with an
-- offset) and grade ("again", "hard" or "good"); one whose client_id the user already has changes
-- nothing, the others are added to qcm_reviews, in the same transaction as the sessions. The
-- answer gains "reviews_added", the number of reviews added by this call.
--
-- Replaces the function of 20261221100000_qcm_record_progress.sql, which refuses the key.
create or replace function public.qcm_record_progress(payload jsonb)
  returns json
  language plpgsql
  volatile
  security invoker
  set search_path = ''
as $$
declare
  uid uuid := (select auth.uid());
  field text;
  item jsonb;
  n integer;
  kind text;
  added public.qcm_sessions;
  inserted json[] := '{}';
  added_questions bigint := 0;
  added_correct bigint := 0;
  last_recorded text;
  stamp timestamptz := '-infinity';
  max_count constant bigint := 2147483647;  -- the range of the integer columns
  reviews_added integer := 0;
begin
  if uid is null then
    raise exception 'permission denied for function qcm_record_progress' using errcode = '42501';
  end if;
  if jsonb_typeof(payload) is distinct from 'object' then
    raise exception 'payload must be a JSON object' using errcode = '22023';
  end if;
  for field in select jsonb_object_keys(payload) loop
    if field not in ('sessions', 'reviews') then
      raise exception 'unknown key in payload: %', field using errcode = '22023';
    end if;
  end loop;
  if payload ? 'sessions' and jsonb_typeof(payload -> 'sessions') <> 'array' then
    raise exception 'payload.sessions must be a JSON array' using errcode = '22023';
  end if;
  if payload ? 'reviews' and jsonb_typeof(payload -> 'reviews') <> 'array' then
    raise exception 'payload.reviews must be a JSON array' using errcode = '22023';
  end if;

  if jsonb_array_length(coalesce(payload -> 'sessions', '[]')) > 0 then
    -- Every call on one account takes turns on its totals row: no figure is read by one call
    -- while another is changing it.
    insert into public.qcm_user_stats (user_id) values (uid) on conflict (user_id) do nothing;
    perform 1 from public.qcm_user_stats where user_id = uid for update;
  end if;

  for item, n in
    select value, ordinality - 1 from jsonb_array_elements(coalesce(payload -> 'sessions', '[]'))
      with ordinality order by ordinality
  loop
    if jsonb_typeof(item) is distinct from 'object' then
      raise exception 'sessions[%]: must be a JSON object', n using errcode = '22023';
    end if;
    foreach field in array array['client_id', 'module', 'mistakes', 'recorded_at'] loop
      kind := jsonb_typeof(item -> field);
      if kind is distinct from 'string' and (kind <> 'null' or field in ('client_id', 'module')) then
        raise exception 'sessions[%]: % must be a text', n, field using errcode = '22023';
      end if;
    end loop;
    foreach field in array array['score', 'total', 'percentage', 'time_spent'] loop
      if jsonb_typeof(item -> field) not in ('number', 'null') then
        raise exception 'sessions[%]: % must be a number', n, field using errcode = '22023';
      end if;
    end loop;

    -- Strictly increasing, so that sessions read back newest first keep their order.
    stamp := greatest(clock_timestamp(), stamp + interval '1 microsecond');
    insert into public.qcm_sessions
      (user_id, module, score, total, percentage, time_spent, mistakes, created_at, client_id)
    values (uid, item ->> 'module', coalesce((item ->> 'score')::integer, 0),
            coalesce((item ->> 'total')::integer, 0),
            coalesce((item ->> 'percentage')::double precision, 0),
            coalesce((item ->> 'time_spent')::double precision, 0),
            coalesce(item ->> 'mistakes', '[]'), stamp, (item ->> 'client_id')::uuid)
    on conflict (user_id, client_id) do nothing
    returning * into added;
    if not found then
      continue;  -- recorded by an earlier call
    end if;
    inserted := inserted || to_json(added);

    -- The module's running figures, as the application computes them: one more attempt, the
    -- best percentage kept, the average time taken over every attempt.
    insert into public.qcm_module_stats as m
      (user_id, module, attempts, total_questions, total_correct, best_score, avg_time)
    values (uid, added.module, 1, least(greatest(added.total, 0), max_count),
            least(greatest(added.score, 0), max_count), greatest(0, added.percentage),
            added.time_spent)
    on conflict (user_id, module) do update set
      attempts = least(m.attempts::bigint + 1, max_count),
      total_questions = least(greatest(m.total_questions::bigint + excluded.total_questions, 0),
                              max_count),
      total_correct = least(greatest(m.total_correct::bigint + excluded.total_correct, 0),
                            max_count),
      best_score = greatest(m.best_score, excluded.best_score),
      avg_time = (m.avg_time * m.attempts + excluded.avg_time)
                 / least(m.attempts::bigint + 1, max_count);

    added_questions := added_questions + added.total;
    added_correct := added_correct + added.score;
    last_recorded := coalesce(item ->> 'recorded_at', last_recorded);
  end loop;

  if cardinality(inserted) > 0 then
    update public.qcm_user_stats set
      total_questions = least(greatest(total_questions::bigint + added_questions, 0), max_count),
      total_correct = least(greatest(total_correct::bigint + added_correct, 0), max_count),
      last_session = coalesce(last_recorded, last_session)
    where user_id = uid;
  end if;

  for item, n in
    select value, ordinality - 1 from jsonb_array_elements(coalesce(payload -> 'reviews', '[]'))
      with ordinality order by ordinality
  loop
    if jsonb_typeof(item) is distinct from 'object' then
      raise exception 'reviews[%]: must be a JSON object', n using errcode = '22023';
    end if;
    foreach field in array array['client_id', 'question_id', 'reviewed_at', 'grade'] loop
      if jsonb_typeof(item -> field) is distinct from 'string' then
        raise exception 'reviews[%]: % must be a text', n, field using errcode = '22023';
      end if;
    end loop;
  end loop;
  -- The table's own checks refuse a grade or a question id of no kind.
  with added as (
    insert into public.qcm_reviews (user_id, question_id, reviewed_at, grade, client_id)
    select uid, r.question_id, r.reviewed_at, r.grade, r.client_id
      from jsonb_to_recordset(coalesce(payload -> 'reviews', '[]'))
        as r(client_id uuid, question_id text, reviewed_at timestamptz, grade text)
    on conflict (user_id, client_id) do nothing
    returning 1
  )
  select count(*) into reviews_added from added;

  return json_build_object(
    'sessions', array_to_json(inserted),
    'user_stats', (select to_json(s) from public.qcm_user_stats s where s.user_id = uid),
    'module_stats', (select coalesce(json_agg(m order by m.id), '[]'::json)
                       from public.qcm_module_stats m where m.user_id = uid),
    'reviews_added', reviews_added);
end
$$;

-- Signed-in users only: the project's default privileges hand every new function to anon too.
revoke all on function public.qcm_record_progress(jsonb) from public, anon;
grant execute on function public.qcm_record_progress(jsonb) to authenticated;
