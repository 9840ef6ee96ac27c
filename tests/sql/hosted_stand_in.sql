-- What a fresh hosted project has before our migration, reduced to what the migration touches:
-- the API roles, a `postgres` role that is no superuser and owns the database, the default
-- privileges that hand every new public table to the API roles, and auth.users with auth.uid().
-- Run by the cluster's superuser with psql.

create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role postgres login createrole bypassrls;
-- The REST server logs in as authenticator and switches to the role of each request's token.
create role authenticator login noinherit;
grant anon, authenticated, service_role to authenticator;

create database qcm owner postgres;
\connect qcm

grant usage on schema public to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on tables to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on sequences to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
  grant all on functions to anon, authenticated, service_role;

create schema auth;
create table auth.users (
  id uuid primary key,
  email text,
  created_at timestamptz default now()
);
create function auth.uid() returns uuid
  language sql stable
  as $$ select (nullif(current_setting('request.jwt.claims', true), '')::json ->> 'sub')::uuid $$;
grant usage on schema auth to anon, authenticated, service_role, postgres;
grant select, references on auth.users to postgres;
