-- QCM ORVEL Pro: each question of the bank carries its stable id ("meteorologie-042"), kept when
-- the question is edited and never reused, so that a candidate's history can follow a question
-- across bank updates. Rows a project inserted by hand may have none; nulls never collide.
alter table public.qcm_questions add column question_id text;
alter table public.qcm_questions
  add constraint qcm_questions_question_id_key unique (question_id);
