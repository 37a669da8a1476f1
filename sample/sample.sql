-- The bundled sample database: departments, employees, their sales and a view over them.
PRAGMA foreign_keys = ON;
CREATE TABLE 部署 (
  部署コード INTEGER PRIMARY KEY,
  部署名 VARCHAR(40) NOT NULL,
  所在地 VARCHAR(40)
);
CREATE TABLE employees (
  emp_id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  kana VARCHAR(60),
  dept_code INTEGER REFERENCES 部署(部署コード),
  hired DATE,
  salary NUMERIC(10,0),
  email VARCHAR(80)
);
CREATE TABLE sales (
  sale_id INTEGER PRIMARY KEY,
  emp_id INTEGER NOT NULL REFERENCES employees(emp_id),
  sold_at TIMESTAMP NOT NULL,
  商品名 VARCHAR(60) NOT NULL,
  quantity INTEGER NOT NULL,
  unit_price NUMERIC(10,2) NOT NULL,
  備考 VARCHAR(100)
);
INSERT INTO 部署 VALUES (10, '営業部', '東京'), (20, '開発部', '大阪'), (30, 'Accounting', NULL);
INSERT INTO employees VALUES
  (1, '山田 太郎', 'ﾔﾏﾀﾞ ﾀﾛｳ', 10, '2015-04-01', 420000, 'yamada@example.com'),
  (2, '佐藤 花子', 'ｻﾄｳ ﾊﾅｺ', 20, '2018-10-15', 385000, NULL),
  (3, 'John Smith', NULL, 30, '2020-01-06', 360000, 'john@example.com'),
  (4, '鈴木 一郎', 'ｽｽﾞｷ ｲﾁﾛｳ', 10, '2021-07-01', 310000, NULL),
  (5, '高橋 美咲', 'ﾀｶﾊｼ ﾐｻｷ', NULL, NULL, NULL, NULL);
INSERT INTO sales VALUES
  (1, 1, '2024-04-02 10:15:00', 'ノートパソコン', 3, 128000.00, '法人向け'),
  (2, 1, '2024-04-05 14:30:00', 'モニター 27型', 5, 32800.50, NULL),
  (3, 4, '2024-04-10 09:00:00', 'Keyboard', 12, 4980.00, 'bulk order'),
  (4, 2, '2024-05-01 16:45:00', 'ソフトウェア保守', 1, 240000.00, '年間契約'),
  (5, 3, '2024-05-20 11:20:00', 'Mouse', 20, 1980.00, NULL),
  (6, 4, '2024-06-03 13:05:00', 'ノートパソコン', 1, 128000.00, '～特価～');
CREATE VIEW 売上一覧 AS
  SELECT s.sale_id, s.sold_at, e.name AS 担当者, d.部署名, s.商品名, s.quantity, s.unit_price,
         s.quantity * s.unit_price AS amount, s.備考
  FROM sales s
  JOIN employees e ON e.emp_id = s.emp_id
  LEFT JOIN 部署 d ON d.部署コード = e.dept_code;
