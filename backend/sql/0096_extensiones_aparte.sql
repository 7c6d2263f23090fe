-- pgcrypto's functions out of the exposed schema: in public, anyone could call them through
-- /rest/v1/rpc. Only the sign-in service's functions use them, with "extensions" on their path.
create schema if not exists extensions;
revoke all on schema extensions from public;
grant usage on schema extensions to auth_gateway;
alter extension pgcrypto set schema extensions;
