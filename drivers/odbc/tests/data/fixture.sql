-- The fixture schema, loaded as it stands into SQLite and PostgreSQL.
create table customers (custno integer primary key, name varchar(40), city varchar(40));
create table orders (orderno integer primary key, custno integer, amount double precision, big bigint,
  placed date, note text);
create table "Order Details" (orderno integer, line integer);
create view big_orders as select orderno, amount from orders where amount > 100;
insert into customers values (1, 'Alpha', 'Oslo');
insert into customers values (2, 'O''Brien', null);
insert into customers values (3, 'Gamma', 'Rome');
insert into customers values (4, 'Delta', null);
insert into orders values (10, 1, 12.5, 9007199254740993, '2024-01-05', 'first');
insert into orders values (11, 1, 250.25, -9223372036854775807, '2023-12-31', null);
insert into orders values (12, 2, null, 9223372036854775807, null, 'élan');
insert into orders values (13, 3, 10000000000, 0, '2000-02-29', '');
insert into orders values (14, 2, 101, null, '1999-07-01', 'line1
line2');
insert into orders values (15, 2, -0.125, 42, '1900-01-01', 'x');
-- What hostile parameter values must never reach.
create table secret (x integer);
insert into secret values (1);
-- Declared text whose values look like numbers.
create table codes (code varchar(10), label text);
insert into codes values ('5', '10');
insert into codes values ('007', '3.5');
