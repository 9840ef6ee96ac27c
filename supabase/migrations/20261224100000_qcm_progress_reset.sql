-- QCM ORVEL Pro: the progress reset of the settings tab. A signed-in user deletes their own
-- sessions and per-module figures (their totals row is rewritten with zeros, as before); the
-- rows of other users stay out of reach, and the anon key deletes nothing.
grant delete on table public.qcm_sessions, public.qcm_module_stats to authenticated;

create policy qcm_sessions_delete_own on public.qcm_sessions
  for delete to authenticated using ((select auth.uid()) = user_id);
create policy qcm_module_stats_delete_own on public.qcm_module_stats
  for delete to authenticated using ((select auth.uid()) = user_id);
